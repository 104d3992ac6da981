#pragma once

#include "model/ECMDataLine.h"
#include "platform/LocaleFormat.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <utility>

// CSV files are always written with "." so that they read back anywhere;
// texts shown to the user take the user's separator instead.
inline constexpr QChar kCsvDecimalSeparator = u'.';

// Positions are kept in metres; feet are shown and exported with this factor.
inline constexpr double kFeetPerMetre = 3.28084;

// The unit writes -9999 for a reading it does not have.
inline bool IsNoValue(double value)
{
    return std::fabs(value + 9999.0) <= 0.00001;
}

// Fixed-point text with exactly `decimals` digits after the separator, rounded
// to at most 7 significant digits (further digits are zeros). A value with more
// than 7 digits before the separator comes out as d.ddddddE+xx.
QString FormatFixed(double value, int decimals, QChar decimalSeparator = UserDecimalSeparator());

// The text followed by blanks up to `width` characters; never cut.
QString PadRight(const QString& text, int width);

class TECMPoints;

// One accepted measurement point of a core. A point handed out by a core's
// points refers to the core's line text: it is valid while that core lives.
class TECMPoint
{
public:
    explicit TECMPoint(const TECMDataLine& line);

    // Position in metres (metric) or feet, "-" for a missing reading.
    QString GetPositionText(bool metric, QChar decimalSeparator = UserDecimalSeparator()) const;
    // Current in microamperes, "-" for a missing reading.
    QString GetCurrentText(QChar decimalSeparator = UserDecimalSeparator()) const;
    // Always written with ".", whatever the user's locale.
    QString GetCsvRow(bool metric) const;
    // Position and current, each left-justified in 7 columns.
    QString GetDisplayRow(bool metric, QChar decimalSeparator = UserDecimalSeparator()) const;
    static QString GetCsvHeader(bool metric);

    double GetPosition() const { return m_position; }
    double GetCurrent() const { return m_current; }
    int32_t GetThirdValue() const { return m_thirdValue; }
    int32_t GetCurrentCount() const { return m_currentCount; }
    int32_t GetPositionCount() const { return m_positionCount; }
    // The whole point line as received.
    QString GetLineText() const { return QString::fromUtf8(m_lineText); }

private:
    friend class TECMPoints;
    TECMPoint(double position, double current, int32_t thirdValue, int32_t currentCount,
              int32_t positionCount, QByteArray lineText)
        : m_position(position), m_current(current), m_thirdValue(thirdValue),
          m_currentCount(currentCount), m_positionCount(positionCount),
          m_lineText(std::move(lineText))
    {
    }

    double m_position;
    double m_current;
    int32_t m_thirdValue;
    int32_t m_currentCount;
    int32_t m_positionCount;
    // UTF-8; owned, or a view of the core's text.
    QByteArray m_lineText;
};

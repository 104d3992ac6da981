#pragma once

#include "platform/Exception.h"

#include <QString>
#include <cstdint>

// Exceptions of the data model: bad dump text in all its forms.
class EECMException : public Exception
{
public:
    using Exception::Exception;
};

class ENotEnoughCoreHeaders : public EECMException
{
public:
    explicit ENotEnoughCoreHeaders(const QString& detail)
        : EECMException(QStringLiteral("Missing Core Information: ") + detail)
    {
    }
};

class EDataLineFormatting : public EECMException
{
public:
    explicit EDataLineFormatting(const QString& detail)
        : EECMException(QStringLiteral("Bad Line: ") + detail)
    {
    }
};

// One point line as the unit sends it: "0.000, 1.9,  0, 8713925, 3"
// (position in m, current in uA, a third value, current count, position count).
// The unit always writes "." as its decimal separator.
inline constexpr QChar kUnitDecimalSeparator = u'.';

class TECMDataLine
{
public:
    // Raises EDataLineFormatting when the line is not a valid point line.
    explicit TECMDataLine(const QString& text);

    double GetPosition() const { return m_position; }
    double GetCurrent() const { return m_current; }
    int32_t GetThirdValue() const { return m_thirdValue; }
    int32_t GetCurrentCount() const { return m_currentCount; }
    int32_t GetPositionCount() const { return m_positionCount; }
    const QString& GetLineText() const { return m_lineText; }

private:
    void ParseLine(const QString& text);

    double m_position = 0;
    double m_current = 0;
    int32_t m_thirdValue = 0;
    int32_t m_currentCount = 0;
    int32_t m_positionCount = 0;
    QString m_lineText;
};

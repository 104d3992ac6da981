#pragma once

#include "model/ECMPoint.h"
#include "model/QuickLook.h"
#include "platform/LocaleFormat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>

// One core from the unit's memory: six header lines, then its point lines.
class TECMCore
{
public:
    // Removes leading empty lines and the six header lines from `lines`; the
    // point lines stay. Raises ENotEnoughCoreHeaders, Exception("Invalid Line")
    // or EDataLineFormatting; then no core exists.
    explicit TECMCore(QStringList& lines);

    const QString& GetName() const { return m_name; }
    int32_t GetTimestamp() const { return m_timestamp; }
    const QString& GetSerial() const { return m_serial; }
    const std::map<int32_t, TECMPoint>& GetPoints() const { return m_points; }
    // Figures of the points, computed once when the core is read.
    const TQuickLook& GetQuickLook() const { return m_quickLook; }

    QString GetTimestampText() const;
    // Local time "yy-mm-dd hh:mm:ss", or "Unknown Time" before 1970.
    QString GetTimeText() const;
    QString GetPointCountText() const;
    QString GetBatteryText(QChar decimalSeparator = UserDecimalSeparator()) const;
    QString GetTemperatureText(bool metric, QChar decimalSeparator = UserDecimalSeparator()) const;
    QString GetOutputText(QChar decimalSeparator = UserDecimalSeparator()) const;
    // The readings stored with the core: volts, degrees Celsius, volts.
    double GetBattery() const { return m_battery; }
    double GetTemperature() const { return m_temperature; }
    double GetOutput() const { return m_output; }

    // Appends the summary block and one row per point, as shown to the user.
    void AddSummaryLines(QStringList& lines, bool metric,
                         QChar decimalSeparator = UserDecimalSeparator()) const;
    // The summary block alone, the lines above the point rows.
    void AddSummaryHeader(QStringList& lines, bool metric,
                          QChar decimalSeparator = UserDecimalSeparator()) const;

    // Appends the lines of this core's CSV file (numbers always with ".").
    void AddCsvLines(QStringList& lines, bool metric) const;
    // Writes a new CSV file into this core's own folder under `folder`, named
    // after the local time of writing; never replaces an existing file.
    // Returns the path written. Raises Exception on failure.
    QString ExportCsv(const QString& folder, bool metric) const;
    QString ExportCsv(const QString& folder, bool metric, std::time_t writeTime) const;

private:
    friend class TECMCoreReader;
    TECMCore() = default;
    void ParseCore(QStringList& lines);
    // The six header lines, in order.
    void ParseHeaders(const QString* headers);
    void ParsePoints(const QStringList& lines);

    std::map<int32_t, TECMPoint> m_points;
    QString m_name;
    int32_t m_timestamp = -1;
    double m_battery = 0;
    double m_temperature = 0;
    double m_output = 0;
    QString m_serial;
    TQuickLook m_quickLook;
};

// Reads a core line by line as it arrives, to the same result as TECMCore
// given all its lines at once: a download parses each point when it comes
// instead of a whole core in one long stretch.
class TECMCoreReader
{
public:
    void AddLine(const QString& line);
    // The core, or nothing when a line did not parse or headers are missing.
    // The reader is empty again afterwards.
    std::optional<TECMCore> Finish();

private:
    QStringList m_headers;
    std::optional<TECMCore> m_core;
    int32_t m_nextIndex = 0;
    bool m_failed = false;
};

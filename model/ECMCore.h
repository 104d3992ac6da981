#pragma once

#include "model/ECMPoint.h"
#include "model/ECMPoints.h"
#include "model/QuickLook.h"
#include "platform/LocaleFormat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <ctime>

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
    const TECMPoints& GetPoints() const { return m_points; }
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
    // TECMCoreReader builds a core line by line through the same steps.
    friend class TECMCoreReader;
    static constexpr int kHeaderLines = 6;
    TECMCore() = default;

    void ParseCore(QStringList& lines);
    // Header line `index` (0 to 5) of the six, in their fixed order.
    void ReadHeader(int index, const QString& line);
    void ParsePoint(const QString& line);
    void FinishPoints();

    TECMPoints m_points;
    QString m_name;
    int32_t m_timestamp = -1;
    double m_battery = 0;
    double m_temperature = 0;
    double m_output = 0;
    QString m_serial;
    TQuickLook m_quickLook;
};

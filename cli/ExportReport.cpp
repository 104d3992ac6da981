#include "cli/ExportReport.h"

#include "model/ECMCore.h"
#include "store/DownloadReader.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>

namespace {

// A value converted to feet or degrees Fahrenheit, without the binary noise
// of the conversion (the unit measures to far fewer digits).
double converted(double value)
{
    return std::round(value * 1e6) / 1e6;
}

QJsonValue pathOrNull(const QString& path)
{
    return path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path);
}

} // namespace

QJsonObject UnitsReport(bool metric)
{
    return {{"position", metric ? "m" : "ft"},
            {"current", "uA"},
            {"temperature", metric ? "C" : "F"},
            {"voltage", "V"}};
}

QJsonObject CoreReport(const TECMCore& core, bool metric, const QString& csvPath)
{
    // -1 stands for a Date line whose number could not be read.
    const QJsonValue recorded =
        core.GetTimestamp() == -1
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QDateTime::fromSecsSinceEpoch(core.GetTimestamp(), Qt::UTC)
                             .toString(Qt::ISODate));
    const double temperature =
        metric ? core.GetTemperature() : converted(core.GetTemperature() * 9 / 5 + 32);
    return {{"name", core.GetName()},       {"key", core.GetTimestamp()},
            {"recorded", recorded},         {"time", core.GetTimeText()},
            {"battery", core.GetBattery()}, {"temperature", temperature},
            {"output", core.GetOutput()},   {"points", qint64(core.GetPoints().size())},
            {"csv", pathOrNull(csvPath)}};
}

QJsonObject DownloadReport(const QString& file, const TSavedDownload& saved)
{
    return {{"file", file},
            {"complete", saved.complete},
            {"lines", saved.lineCount},
            {"cores", QJsonArray()}};
}

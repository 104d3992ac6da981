/*
 * Builds the JSON objects that the export prints: a units object, one object per download and one
 * per core, with the core's quick-look figures nested inside it. Lengths pass through length(),
 * which turns metres into feet for an imperial export. Every figure passes through figure(), which
 * rounds it to six decimals, and a figure that is absent becomes JSON null. DownloadReport leaves
 * "cores" empty, so the caller builds the download object first and then sets its cores.
 */
#include "cli/ExportReport.h"

#include "model/ECMCore.h"
#include "model/QuickLook.h"
#include "store/DownloadReader.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>

namespace {

// A figure without the binary noise of a conversion or a difference (the
// unit measures to far fewer digits), the same in either unit.
double figure(double value)
{
    // Rounds to six decimals: 1.2345678 becomes 1234567.8, rounds to 1234568, and comes back as
    // 1.234568.
    return std::round(value * 1e6) / 1e6;
}

QJsonValue pathOrNull(const QString& path)
{
    // An empty path means that no file was written, so the report gives null rather than an empty
    // string.
    return path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path);
}

double length(double metres, bool metric)
{
    // Converts before rounding, so the feet figure is rounded only once: metres times
    // kFeetPerMetre, then six decimals.
    return figure(metric ? metres : metres * kFeetPerMetre);
}

QJsonValue lengthOrNull(const std::optional<double>& metres, bool metric)
{
    return metres ? QJsonValue(length(*metres, metric)) : QJsonValue(QJsonValue::Null);
}

QJsonValue numberOrNull(const std::optional<double>& value)
{
    return value ? QJsonValue(figure(*value)) : QJsonValue(QJsonValue::Null);
}

QString markName(TQuickLookMark mark)
{
    // StuckCurrent breaks out of the switch to the final return, so every path returns a name,
    // even a value that no case lists.
    switch (mark) {
    case TQuickLookMark::NoPoints:
        return QStringLiteral("noPoints");
    case TQuickLookMark::ManyMissing:
        return QStringLiteral("manyMissing");
    case TQuickLookMark::PositionBackwards:
        return QStringLiteral("positionBackwards");
    case TQuickLookMark::StuckCurrent:
        break;
    }
    return QStringLiteral("stuckCurrent");
}

} // namespace

QJsonObject UnitsReport(bool metric)
{
    // Only the position and temperature labels follow the unit choice; current and voltage are the
    // same in both.
    return {{"position", metric ? "m" : "ft"},
            {"current", "uA"},
            {"temperature", metric ? "C" : "F"},
            {"voltage", "V"}};
}

// "key" is the raw timestamp and stays -1 when the date could not be read, while "recorded" is
// null in that case; otherwise "recorded" is those seconds in UTC, written in ISO 8601.
QJsonObject CoreReport(const TECMCore& core, bool metric, const QString& csvPath)
{
    // -1 stands for a Date line whose number could not be read.
    const QJsonValue recorded =
        core.GetTimestamp() == -1
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(QDateTime::fromSecsSinceEpoch(core.GetTimestamp(), Qt::UTC)
                             .toString(Qt::ISODate));
    // Celsius to Fahrenheit: 20 C gives 20 × 9 / 5 + 32 = 68 F.
    const double temperature =
        figure(metric ? core.GetTemperature() : core.GetTemperature() * 9 / 5 + 32);
    return {{"name", core.GetName()},
            {"key", core.GetTimestamp()},
            {"recorded", recorded},
            {"time", core.GetTimeText()},
            {"battery", figure(core.GetBattery())},
            {"temperature", temperature},
            {"output", figure(core.GetOutput())},
            {"points", qint64(core.GetPoints().size())},
            {"csv", pathOrNull(csvPath)},
            {"quickLook", QuickLookReport(core.GetQuickLook(), metric)}};
}

QJsonObject QuickLookReport(const TQuickLook& look, bool metric)
{
    QJsonValue backwards(QJsonValue::Null);
    // BackwardsAt counts from 0, so index 4 is reported as point 5 to match the reasons.
    if (look.BackwardsAt)
        backwards = QJsonObject{{"point", *look.BackwardsAt + 1},
                                {"from", length(look.BackwardsFrom, metric)},
                                {"to", length(look.BackwardsTo, metric)}};
    QJsonValue equalRun(QJsonValue::Null);
    // A longest run of 0 gives null instead of an object of zeros.
    if (look.LongestEqualRun > 0)
        equalRun = QJsonObject{{"points", look.LongestEqualRun},
                               {"point", look.EqualRunStart + 1},
                               {"current", figure(look.EqualRunCurrent)},
                               {"position", lengthOrNull(look.EqualRunPosition, metric)}};
    QJsonArray marks;
    for (TQuickLookMark mark : look.Marks())
        marks.append(markName(mark));
    return {{"missingCurrent", look.MissingCurrent},
            {"missingPosition", look.MissingPosition},
            {"pointsMissingReading", look.PointsMissingReading},
            {"positionMin", lengthOrNull(look.PositionMin, metric)},
            {"positionMax", lengthOrNull(look.PositionMax, metric)},
            {"largestStep", lengthOrNull(look.LargestStep, metric)},
            {"currentMin", numberOrNull(look.CurrentMin)},
            {"currentMedian", numberOrNull(look.CurrentMedian)},
            {"currentMax", numberOrNull(look.CurrentMax)},
            {"positionBackwards", backwards},
            {"longestEqualRun", equalRun},
            {"marks", marks},
            {"reasons", QJsonArray::fromStringList(QuickLookReasons(look, metric, u'.'))},
            {"summary", QuickLookSummary(look, metric, u'.')}};
}

QJsonObject FailedDownloadReport(const QString& file, const QString& error)
{
    // The file was never read, so complete and lines are unknown and set to null; cores is still
    // an array, so a script can loop over it without a check.
    return {{"file", file},
            {"complete", QJsonValue(QJsonValue::Null)},
            {"lines", QJsonValue(QJsonValue::Null)},
            {"cores", QJsonArray()},
            {"error", error}};
}

QJsonObject DownloadReport(const QString& file, const TSavedDownload& saved)
{
    // "cores" is an empty placeholder that Report in the run replaces.
    return {{"file", file},
            {"complete", saved.complete},
            {"lines", saved.lineCount},
            {"cores", QJsonArray()}};
}

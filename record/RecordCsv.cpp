/*
 * Writes a built borehole record as two CSV texts, one row per step and one row per peak. Both
 * open with the same "#" lines stating units, step, peak settings, downloads, placed cores,
 * overlaps, uncovered spans and unplaced measurements. A TRecordExport only points at the
 * measurements, the record and its peaks, and check runs before anything reads through those
 * pointers. Placed cores refer to measurements by index, and the header, the rows and the peaks
 * all look names up that way. WriteRecordFiles builds both texts first, so a record that fails
 * check creates no folder and no file.
 */
#include "record/RecordCsv.h"

#include "platform/Exception.h"
#include "record/RecordFiles.h"
#include "record/RecordText.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <cmath>
#include <set>

namespace {

// Currents come with a tenth or a hundredth of a microampere; medians of
// two add a digit.
constexpr int kCurrentDecimals = 4;
constexpr int kRatioDecimals = 3;
// Depths of cores and spans: to the micrometre.
constexpr int kDepthDecimals = 6;

QString depthText(double depth)
{
    return TrimmedNumberText(depth, kDepthDecimals);
}

// Quotes only a field that holds a comma, a quote or a line end, and doubles any quote inside:
// a"b,c becomes "a""b,c". Any other text passes unchanged.
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// A header line never breaks: a name with a line end in it would start a data row.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A negative key reads "unknown". Any other key is taken as seconds since the epoch and printed as
// a UTC ISO 8601 date and time, so the text does not depend on the machine's zone.
QString recordedText(int32_t key)
{
    if (key < 0)
        return QStringLiteral("unknown");
    return QDateTime::fromSecsSinceEpoch(key, Qt::UTC).toString(Qt::ISODate);
}

// A negative index stands for no core and gives an empty name. Otherwise the placed core leads to
// its measurement, which holds the name.
QString coreName(const TRecordExport& record, int32_t placed)
{
    if (placed < 0)
        return QString();
    const TPlacedCore& core = record.Record->Placed[size_t(placed)];
    return (*record.Measurements)[core.Measurement].CoreName;
}

// Trims go in millimetres to three decimals, and depths and length in metres to six. The nine
// texts fill %1 to %9 in one arg call, and the points count then fills %10.
QString coreLine(const TRecordExport& record, const TPlacedCore& core)
{
    const TRecordMeasurement& measurement = (*record.Measurements)[core.Measurement];
    return QStringLiteral("# core: %1; download %2; recorded %3; top %4 m; bottom %5 m; wand %6; "
                          "trim top %7 mm; trim bottom %8 mm; length %9 m; points used %10")
        .arg(oneLine(measurement.CoreName), oneLine(measurement.Id.Download),
             recordedText(measurement.Id.CoreKey), depthText(core.Span.Top),
             depthText(core.Span.Bottom),
             core.Entry.Direction == TWandDirection::Down ? QStringLiteral("down")
                                                          : QStringLiteral("up"),
             TrimmedNumberText(core.Entry.TrimTopMm, 3),
             TrimmedNumberText(core.Entry.TrimBottomMm, 3), depthText(core.Length))
        .arg(core.PointsUsed);
}

// what is "record" or "peaks" and changes only the first line; every other line is the same for
// both files.
QStringList headerLines(const TRecordExport& export_, const QString& what)
{
    const TBoreholeRecord& record = *export_.Record;
    const TPeakSettings& peaks = export_.Peaks->Settings;
    QStringList lines;
    lines << QStringLiteral("# ECM borehole %1, written by %2").arg(what, export_.Program);
    lines << QStringLiteral("# units: depth in metres below the surface; current in microamperes "
                            "(uA)");
    lines << QStringLiteral("# step: %1 m; depth_m is the centre of each step; current_uA is the "
                            "median of the points in the step, points their number; a step "
                            "without points is a gap, with no current")
                 .arg(TrimmedNumberText(record.Step, 9));
    lines << QStringLiteral("# placing: depth = top + position, or top + length - position where "
                            "the wand moved up; each core's ends trimmed as its line below says");
    lines << QStringLiteral("# overlaps: the newest measurement is used unless another was picked");
    // MinSpreadShare is a fraction shown as a percentage: 0.05 prints as 5 %.
    lines << QStringLiteral("# peaks: background = running median over %1 m; spread = running "
                            "median absolute deviation, at least %2 % of the background; a peak "
                            "is a run of at least %3 m above background + %4 x spread")
                 .arg(TrimmedNumberText(peaks.Window, 6),
                      TrimmedNumberText(peaks.MinSpreadShare * 100, 4),
                      TrimmedNumberText(peaks.MinWidth, 6), TrimmedNumberText(peaks.Factor, 6));
    if (export_.Repeated > 0)
        lines << QStringLiteral("# repeats: %1 measurements saved in more than one download "
                                "(a memory downloaded again) were read once, the copy with most "
                                "points used")
                     .arg(export_.Repeated);
    // Each download is listed once, in the order its first placed core appears.
    std::set<QString> seen;
    for (const TPlacedCore& core : record.Placed) {
        const QString& download = (*export_.Measurements)[core.Measurement].Id.Download;
        if (seen.insert(download).second)
            lines << QStringLiteral("# download: ") + oneLine(download);
    }
    for (const TPlacedCore& core : record.Placed)
        lines << coreLine(export_, core);
    for (const TRecordOverlap& overlap : record.Overlaps) {
        QStringList cores;
        // The first core of an overlap is printed as the one used, and the rest as not used.
        for (size_t index : overlap.Cores) {
            const TRecordMeasurement& measurement =
                (*export_.Measurements)[record.Placed[index].Measurement];
            cores << QStringLiteral("%1 (%2)").arg(oneLine(measurement.CoreName),
                                                   recordedText(measurement.Id.CoreKey));
        }
        lines << QStringLiteral("# overlap: %1 to %2 m; used %3; not used %4")
                     .arg(depthText(overlap.Span.Top), depthText(overlap.Span.Bottom),
                          cores.front(), cores.mid(1).join(QStringLiteral(", ")));
    }
    for (const TDepthSpan& span : record.Uncovered)
        lines << QStringLiteral("# uncovered: %1 to %2 m")
                     .arg(depthText(span.Top), depthText(span.Bottom));
    for (size_t index : record.Unplaced) {
        const TRecordMeasurement& measurement = (*export_.Measurements)[index];
        lines << QStringLiteral("# not placed, no depth in the log: %1; download %2; recorded %3")
                     .arg(oneLine(measurement.CoreName), oneLine(measurement.Id.Download),
                          recordedText(measurement.Id.CoreKey));
    }
    return lines;
}

// Comparing the background's length with the step count refuses peaks found in a record with a
// different number of steps, before the header states their settings.
void check(const TRecordExport& record)
{
    if (record.Measurements == nullptr || record.Record == nullptr || record.Peaks == nullptr)
        throw Exception(QStringLiteral("The record has not been built"));
    // The header states the peaks' settings: they must be this record's peaks.
    if (record.Peaks->Background.size() != record.Record->StepCount())
        throw Exception(QStringLiteral("The peaks were not found in this record"));
}

// Every line, the last one too, ends in CR LF. Reserving the expected length keeps the text from
// regrowing as lines are appended.
QByteArray joined(const QStringList& lines, qsizetype reserve)
{
    QString text;
    text.reserve(reserve);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return text.toUtf8();
}

} // namespace

QByteArray RecordCsvText(const TRecordExport& export_)
{
    check(export_);
    const TBoreholeRecord& record = *export_.Record;
    QStringList lines = headerLines(export_, QStringLiteral("record"));
    lines << QStringLiteral("depth_m,current_uA,points,core");
    // Uses one decimal beyond what StepDecimals gives for the step, since half a step can need one
    // more digit: half of 0.01 is 0.005.
    const int decimals = StepDecimals(record.Step) + 1;
    // Names are looked up and quoted once per placed core, not once per row, because many steps
    // share a core.
    std::vector<QString> names(record.Placed.size());
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = csvField(coreName(export_, int32_t(i)));
    for (size_t s = 0; s < record.StepCount(); ++s) {
        QString line = TrimmedNumberText(record.StepCentre(s), decimals) + u',';
        // A gap leaves the current field empty but still prints its point count and an empty core,
        // so every step keeps its row.
        if (!record.IsGap(s))
            line += TrimmedNumberText(record.Current[s], kCurrentDecimals);
        line += u',' + QString::number(record.Count[s]) + u',';
        if (record.Core[s] >= 0)
            line += names[size_t(record.Core[s])];
        lines << line;
    }
    // Reserves about 32 characters a step, plus room for the header lines.
    return joined(lines, qsizetype(record.StepCount()) * 32 + 4096);
}

QByteArray PeaksCsvText(const TRecordExport& export_)
{
    check(export_);
    const TBoreholeRecord& record = *export_.Record;
    QStringList lines = headerLines(export_, QStringLiteral("peaks"));
    lines << QStringLiteral("top_m,bottom_m,max_depth_m,max_current_uA,ratio,cores");
    const int decimals = StepDecimals(record.Step) + 1;
    for (const TRecordPeak& peak : export_.Peaks->Peaks) {
        QStringList cores;
        // A negative core index adds an empty name. The names are joined with ";", and csvField
        // quotes the whole field when needed.
        for (int32_t core : peak.Cores)
            cores << coreName(export_, core);
        lines << QStringLiteral("%1,%2,%3,%4,%5,%6")
                     .arg(TrimmedNumberText(peak.Top, decimals),
                          TrimmedNumberText(peak.Bottom, decimals),
                          TrimmedNumberText(peak.MaxDepth, decimals),
                          TrimmedNumberText(peak.MaxCurrent, kCurrentDecimals),
                          std::isnan(peak.Ratio) ? QString()
                                                 : TrimmedNumberText(peak.Ratio, kRatioDecimals),
                          csvField(cores.join(u';')));
    }
    return joined(lines, 8192);
}

TRecordFiles WriteRecordFiles(const QString& folder, const TRecordExport& record,
                              std::time_t writeTime)
{
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Cannot export the record: no folder is set"));
    const QByteArray recordText = RecordCsvText(record);
    const QByteArray peaksText = PeaksCsvText(record);
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
    // fromSecsSinceEpoch without a zone gives local time, and both files share this stamp.
    const QString stamp =
        QDateTime::fromSecsSinceEpoch(writeTime).toString(QStringLiteral("yy-MM-dd HHmmss"));
    TRecordFiles files;
    // The record file is written before the peaks file; if the second write raises, the first
    // stays on disk.
    files.Record = WriteNumberedNewFile(folder, stamp + QStringLiteral(" record"),
                                        QStringLiteral("csv"), recordText);
    files.Peaks = WriteNumberedNewFile(folder, stamp + QStringLiteral(" peaks"),
                                       QStringLiteral("csv"), peaksText);
    return files;
}

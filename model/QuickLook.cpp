/*
 * Screens one core's points for signs that it should be measured again. ComputeQuickLook walks the
 * points once in key order. It counts missing readings and tracks the position range, the steps,
 * the first backwards move and the longest run of equal currents, then takes minimum, median and
 * maximum of the currents present. Marks turns those figures into flags, and QuickLookSummary and
 * QuickLookReasons render figures and flags as text in metres or feet.
 */
#include "model/QuickLook.h"

#include "model/ECMPoints.h"

#include <algorithm>
#include <cmath>

namespace {

// Currents come from the unit as text with a few decimals: equal texts give
// equal numbers, so only rounding noise is allowed for.
bool sameCurrent(double a, double b)
{
    // The tolerance is relative, 1e-9 of the value, and an absolute 1e-9 for values below 1.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

// Reorders values. For an even count the lower middle is the largest value left of the nth
// element: {4, 1, 3, 2} gives upper 3 and lower 2, so the median is 2.5.
double median(std::vector<double>& values)
{
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
    return (lower + upper) / 2;
}

QString lengthText(double metres, bool metric, QChar separator)
{
    return FormatFixed(metric ? metres : metres * kFeetPerMetre, 3, separator);
}

QString unitText(bool metric)
{
    return metric ? QStringLiteral("m") : QStringLiteral("ft");
}

} // namespace

std::vector<TQuickLookMark> TQuickLook::Marks() const
{
    std::vector<TQuickLookMark> marks;
    if (PointCount == 0)
        marks.push_back(TQuickLookMark::NoPoints);
    // Strictly more than the share: with 100 points, 6 missing readings mark the core and 5 do
    // not.
    if (PointCount > 0 && PointsMissingReading > kQuickLookMaxMissingShare * PointCount)
        marks.push_back(TQuickLookMark::ManyMissing);
    if (BackwardsAt)
        marks.push_back(TQuickLookMark::PositionBackwards);
    if (LongestEqualRun >= kQuickLookStuckRun)
        marks.push_back(TQuickLookMark::StuckCurrent);
    return marks;
}

TQuickLook ComputeQuickLook(const TECMPoints& points)
{
    TQuickLook look;
    std::vector<double> currents;
    currents.reserve(points.size());
    std::optional<double> lastPosition;
    // The run of equal currents that ends at the current point.
    int run = 0;
    int runStart = 0;
    double runCurrent = 0;
    std::optional<double> runPosition;

    int index = 0;
    for (const auto& [key, point] : points) {
        const bool hasPosition = !IsNoValue(point.GetPosition());
        const bool hasCurrent = !IsNoValue(point.GetCurrent());
        const double position = point.GetPosition();
        const double current = point.GetCurrent();
        // A point missing both readings counts once in PointsMissingReading and once in each of
        // the other two counts.
        look.MissingPosition += hasPosition ? 0 : 1;
        look.MissingCurrent += hasCurrent ? 0 : 1;
        look.PointsMissingReading += hasPosition && hasCurrent ? 0 : 1;

        if (hasPosition) {
            look.PositionMin = std::min(look.PositionMin.value_or(position), position);
            look.PositionMax = std::max(look.PositionMax.value_or(position), position);
            // lastPosition is the last point that had a position, so points without one are
            // skipped when steps and backwards moves are measured.
            if (lastPosition) {
                const double step = std::fabs(position - *lastPosition);
                look.LargestStep = std::max(look.LargestStep.value_or(step), step);
                // Only the first backwards move is kept; index counts from 0.
                if (position < *lastPosition && !look.BackwardsAt) {
                    look.BackwardsAt = index;
                    look.BackwardsFrom = *lastPosition;
                    look.BackwardsTo = position;
                }
            }
            lastPosition = position;
        }

        if (hasCurrent) {
            currents.push_back(current);
            // Each current is compared with the run's first value, not with the one before, so
            // slow drift cannot stretch a run.
            if (run > 0 && sameCurrent(current, runCurrent)) {
                ++run;
            } else {
                run = 1;
                runStart = index;
                runCurrent = current;
                runPosition = hasPosition ? std::optional<double>(position) : std::nullopt;
            }
            // Only a strictly longer run replaces the record, so of equal runs the earliest is
            // reported.
            if (run > look.LongestEqualRun) {
                look.LongestEqualRun = run;
                look.EqualRunStart = runStart;
                look.EqualRunCurrent = runCurrent;
                look.EqualRunPosition = runPosition;
            }
        } else {
            // A missing reading is counted on its own, not as part of a run.
            run = 0;
        }
        ++index;
    }
    look.PointCount = index;
    if (!currents.empty()) {
        const auto [lowest, highest] = std::minmax_element(currents.begin(), currents.end());
        look.CurrentMin = *lowest;
        look.CurrentMax = *highest;
        look.CurrentMedian = median(currents);
    }
    return look;
}

// Once a point exists, the count and missing parts always appear; two points at 0 and 1.5 m give
// "2 points; missing: 0 current, 0 position; position 0.000 to 1.500 m, largest step 1.500 m;
// current min …".
QString QuickLookSummary(const TQuickLook& look, bool metric, QChar separator)
{
    if (look.PointCount == 0)
        return QStringLiteral("No points");
    const QString unit = unitText(metric);
    QStringList parts;
    parts.append(look.PointCount == 1 ? QStringLiteral("1 point")
                                      : QStringLiteral("%1 points").arg(look.PointCount));
    parts.append(QStringLiteral("missing: %1 current, %2 position")
                     .arg(look.MissingCurrent)
                     .arg(look.MissingPosition));
    if (look.PositionMin && look.PositionMax) {
        QString position = QStringLiteral("position %1 to %2 %3")
                               .arg(lengthText(*look.PositionMin, metric, separator),
                                    lengthText(*look.PositionMax, metric, separator), unit);
        // A step needs two points with positions, so a single position shows the range without a
        // step.
        if (look.LargestStep)
            position += QStringLiteral(", largest step %1 %2")
                            .arg(lengthText(*look.LargestStep, metric, separator), unit);
        parts.append(position);
    } else {
        parts.append(QStringLiteral("no positions"));
    }
    if (look.CurrentMin && look.CurrentMedian && look.CurrentMax) {
        parts.append(QStringLiteral("current min %1, median %2, max %3 \u00B5A")
                         .arg(FormatFixed(*look.CurrentMin, 3, separator),
                              FormatFixed(*look.CurrentMedian, 3, separator),
                              FormatFixed(*look.CurrentMax, 3, separator)));
    } else {
        parts.append(QStringLiteral("no currents"));
    }
    return parts.join(QStringLiteral("; "));
}

QStringList QuickLookReasons(const TQuickLook& look, bool metric, QChar separator)
{
    const QString unit = unitText(metric);
    QStringList reasons;
    for (TQuickLookMark mark : look.Marks()) {
        switch (mark) {
        case TQuickLookMark::NoPoints:
            reasons.append(QStringLiteral("No points"));
            break;
        case TQuickLookMark::ManyMissing:
            // Marks gives ManyMissing only when there are points, so PointCount is not zero here;
            // 6 of 100 reads 6.0 % against 5 %.
            reasons.append(
                QStringLiteral("%1 of %2 points (%3 %) miss a reading; more than %4 % is too many")
                    .arg(look.PointsMissingReading)
                    .arg(look.PointCount)
                    .arg(FormatFixed(100.0 * look.PointsMissingReading / look.PointCount, 1,
                                     separator))
                    .arg(FormatFixed(100.0 * kQuickLookMaxMissingShare, 0, separator)));
            break;
        case TQuickLookMark::PositionBackwards:
            // Indexes are 0-based, so 1 is added for the point number shown to the user; the same
            // holds for the stuck run's start.
            reasons.append(QStringLiteral("Position goes backwards at point %1: from %2 to %3 %4")
                               .arg(*look.BackwardsAt + 1)
                               .arg(lengthText(look.BackwardsFrom, metric, separator),
                                    lengthText(look.BackwardsTo, metric, separator), unit));
            break;
        case TQuickLookMark::StuckCurrent: {
            QString where = QStringLiteral("point %1").arg(look.EqualRunStart + 1);
            // The position is that of the run's first point, shown only when that point had one.
            if (look.EqualRunPosition)
                where += QStringLiteral(" (%1 %2)")
                             .arg(lengthText(*look.EqualRunPosition, metric, separator), unit);
            reasons.append(QStringLiteral("%1 equal currents in a row (%2 \u00B5A) from %3: a "
                                          "stuck reading or a lost contact?")
                               .arg(look.LongestEqualRun)
                               .arg(FormatFixed(look.EqualRunCurrent, 3, separator), where));
            break;
        }
        }
    }
    return reasons;
}

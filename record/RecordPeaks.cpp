/*
 * Finds peaks in a borehole record's step currents. For each step with a reading, the non-gap
 * currents within half a window on either side form a sorted window. The window's median is the
 * background and its median absolute deviation is the spread. The window slides by inserting the
 * step that enters and erasing the one that leaves. Steps above background + factor × spread form
 * runs, which may cross short gaps inside one core. Runs at least the minimum width long become
 * peaks with their highest step, their cores and the ratio of their maximum to the background.
 */
#include "record/RecordPeaks.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kStepTolerance = 1e-6;

// Median of a sorted window and the median of the distances from it, the
// latter found by walking outwards from the middle.
void medianAndDeviation(const std::vector<double>& sorted, double& median, double& deviation)
{
    const size_t count = sorted.size();
    median = count % 2 == 1 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
    size_t right = size_t(std::lower_bound(sorted.begin(), sorted.end(), median) - sorted.begin());
    size_t left = right; // the next one to the left is left - 1
    const size_t wanted = count / 2;
    double previous = 0;
    // Taking the nearer of the two neighbours each time gives the distances from the median in
    // rising order. The count/2-th distance, or its mean with the one before it for an even count,
    // is the deviation. For {1,2,4,7,8} the median is 4 and the distances taken are 0, 2 and 3, so
    // the deviation is 3.
    for (size_t taken = 0; taken <= wanted; ++taken) {
        double distance = 0;
        if (right < count && (left == 0 || sorted[right] - median <= median - sorted[left - 1])) {
            distance = sorted[right] - median;
            ++right;
        } else {
            distance = median - sorted[left - 1];
            --left;
        }
        if (taken + 1 == wanted)
            previous = distance;
        if (taken == wanted)
            deviation = count % 2 == 1 ? distance : (previous + distance) / 2;
    }
}

void insertSorted(std::vector<double>& sorted, double value)
{
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), value), value);
}

void eraseSorted(std::vector<double>& sorted, double value)
{
    // Takes out one copy of the value, which is in the window because it went in when its step
    // entered.
    sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), value));
}

} // namespace

TRecordPeaks FindRecordPeaks(const TBoreholeRecord& record, const TPeakSettings& settings)
{
    // The comparisons are negated so that a NaN setting fails too.
    if (!(settings.Window > 0) || !(settings.Factor >= 0) || !(settings.MinWidth >= 0) ||
        !(settings.MinSpreadShare >= 0))
        throw Exception(QStringLiteral("The peak settings need a window above 0 m and a factor, "
                                       "minimum width and minimum spread of 0 or more"));
    TRecordPeaks result;
    result.Settings = settings;
    const size_t count = record.StepCount();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    result.Background.assign(count, nan);
    result.Spread.assign(count, nan);

    // Counts the steps on each side of the centre; the small tolerance keeps float error from
    // losing one. A 0.5 m window at 0.05 m steps gives 5, which makes a window of 11 steps.
    const size_t half = size_t(std::floor(settings.Window / record.Step / 2 + kStepTolerance));
    std::vector<double> window;
    window.reserve(2 * half + 2);
    // The window of step s holds the steps [s - half, s + half] that are no gap.
    for (size_t s = 0; s < std::min(count, half); ++s) {
        if (!record.IsGap(s))
            insertSorted(window, record.Current[s]);
    }
    for (size_t s = 0; s < count; ++s) {
        if (s + half < count && !record.IsGap(s + half))
            insertSorted(window, record.Current[s + half]);
        if (s > half && !record.IsGap(s - half - 1))
            eraseSorted(window, record.Current[s - half - 1]);
        // Gaps keep NaN background and spread. A step with a reading lies in its own window, so
        // the window is never empty there.
        if (record.IsGap(s) || window.empty())
            continue;
        medianAndDeviation(window, result.Background[s], result.Spread[s]);
    }

    // Gives the number of steps a peak must span, at least 1: a 0.02 m minimum width at 0.01 m
    // steps needs 2.
    const size_t minSteps =
        size_t(std::max(1.0, std::ceil(settings.MinWidth / record.Step - kStepTolerance)));
    auto above = [&](size_t s) {
        if (record.IsGap(s))
            return false;
        const double background = result.Background[s];
        // The spread is floored at MinSpreadShare of the background, so on a flat stretch a spread
        // near 0 does not turn every small rise into a peak.
        const double spread =
            std::max(result.Spread[s], settings.MinSpreadShare * std::fabs(background));
        return record.Current[s] > background + settings.Factor * spread;
    };
    // Empty steps inside one core, narrower than the minimum width, are
    // steps no point fell into (a step finer than the points are apart, or
    // a missing reading): a run goes on across them when the step after
    // them is above too. Elsewhere an empty step ends a run.
    const auto bridged = [&](size_t first, size_t end) {
        // Gaps as wide as the minimum width or wider are never bridged. At 0.01 m steps and a 0.03
        // m minimum, 2 empty steps can be bridged but 3 cannot.
        if (double(end - first) * record.Step >= settings.MinWidth - kStepTolerance * record.Step)
            return false;
        const double top = record.StepTop(first);
        const double bottom = record.StepTop(end);
        return std::any_of(record.Placed.begin(), record.Placed.end(),
                           [&](const TPlacedCore& core) {
                               return core.Span.Top <= top + kStepTolerance * record.Step &&
                                      core.Span.Bottom >= bottom - kStepTolerance * record.Step;
                           });
    };
    for (size_t s = 0; s < count;) {
        if (!above(s)) {
            ++s;
            continue;
        }
        size_t end = s;
        for (size_t next = s; next < count;) {
            if (above(next)) {
                end = ++next;
                continue;
            }
            size_t after = next;
            while (after < count && record.IsGap(after))
                ++after;
            // The run stops at a non-gap step below the line, at gaps running to the record's end,
            // or at gaps that are not bridged. end stays one past the last step above.
            if (after == next || after == count || !above(after) || !bridged(next, after))
                break;
            next = after;
        }
        if (end - s >= minSteps) {
            TRecordPeak peak;
            peak.FirstStep = s;
            peak.LastStep = end - 1;
            peak.Top = record.StepTop(s);
            peak.Bottom = record.StepTop(end);
            size_t highest = s;
            for (size_t i = s; i < end; ++i) {
                if (record.IsGap(i))
                    continue;
                if (record.Current[i] > record.Current[highest])
                    highest = i;
                const int32_t core = record.Core[size_t(i)];
                if (std::find(peak.Cores.begin(), peak.Cores.end(), core) == peak.Cores.end())
                    peak.Cores.push_back(core);
            }
            peak.MaxDepth = record.StepCentre(highest);
            peak.MaxCurrent = record.Current[highest];
            const double background = result.Background[highest];
            // The ratio is NaN when the background is 0 or below.
            peak.Ratio = background > 0 ? peak.MaxCurrent / background : nan;
            result.Peaks.push_back(std::move(peak));
        }
        // The step at end is not above, so the search resumes there.
        s = end;
    }
    return result;
}

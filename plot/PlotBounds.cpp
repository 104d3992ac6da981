/*
 * Picks the span one axis shows from a stream of values. Add keeps a count and only the four
 * smallest and four largest values seen, each with its point. Result then tries leaving out up to
 * three of these extremes, split between both ends in any way, and keeps the narrowest span in
 * which each value left out lies far outside the rest.
 */
#include "plot/PlotBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t kKept = TAxisBounds::kMaxLeftOut + 1;

// Keeps `entries` the kKept first in the order `before` gives.
template <typename Before>
void keep(std::vector<std::pair<double, QPointF>>& entries, double value, QPointF point,
          Before before)
{
    // When the list is full, a value that does not come before the last one kept cannot enter it.
    if (entries.size() == kKept && !before(value, entries.back().first))
        return;
    // upper_bound places a new value after any equal to it, so ties keep the order in which they
    // came.
    const auto at = std::upper_bound(entries.begin(), entries.end(), value,
                                     [&before](double v, const std::pair<double, QPointF>& entry) {
                                         return before(v, entry.first);
                                     });
    entries.insert(at, {value, point});
    if (entries.size() > kKept)
        entries.pop_back();
}

// Whether the values beyond `rest` (the nearest of them `outer`) lie far
// enough outside the rest [low, high] to be a glitch.
bool farOutside(double outer, double rest, double low, double high)
{
    // A rest made of one repeated value has span 0, so nothing beyond it is ever left out.
    const double span = high - low;
    const double gap = std::fabs(outer - rest);
    return span > 0 && gap > TAxisBounds::kGapToSpan * span &&
           gap > TAxisBounds::kGapToMagnitude * std::max(std::fabs(low), std::fabs(high));
}

} // namespace

void TAxisBounds::Add(double value, QPointF point)
{
    ++m_count;
    keep(m_low, value, point, std::less<double>());
    keep(m_high, value, point, std::greater<double>());
}

std::optional<TAxisBounds::TResult> TAxisBounds::Result() const
{
    if (m_count == 0)
        return std::nullopt;
    // Only a few of many: a core of a handful of readings shows them all.
    const int most = int(std::min<long long>(kMaxLeftOut, m_count / 20));
    // The number that may be left out is 0 below 20 values and one per 20 values above that, up to
    // kMaxLeftOut: 45 values allow 2.
    int bestLow = 0;
    int bestHigh = 0;
    double bestSpan = m_high.front().first - m_low.front().first;
    for (int low = 0; low <= most; ++low) {
        for (int high = 0; low + high <= most; ++high) {
            const double min = m_low[size_t(low)].first;
            const double max = m_high[size_t(high)].first;
            // Only the nearest value left out on each side is tested. Example: many readings from
            // 10 to 12 and one at 1000 give a gap of 988, above 4 × 2 and above 0.5 × 12, so 1000
            // is left out.
            if (low > 0 && !farOutside(m_low[size_t(low - 1)].first, min, min, max))
                continue;
            if (high > 0 && !farOutside(m_high[size_t(high - 1)].first, max, min, max))
                continue;
            if (max - min < bestSpan) {
                bestSpan = max - min;
                bestLow = low;
                bestHigh = high;
            }
        }
    }
    TResult result;
    result.Min = m_low[size_t(bestLow)].first;
    result.Max = m_high[size_t(bestHigh)].first;
    for (int i = 0; i < bestLow; ++i)
        result.LeftOut.push_back(m_low[size_t(i)].second);
    for (int i = 0; i < bestHigh; ++i)
        result.LeftOut.push_back(m_high[size_t(i)].second);
    return result;
}

/*
 * Builds a borehole record from measurements in fixed phases. Each measurement is placed at depth
 * by its core's depth log entry and trimmed. The cores are then ranked, and each one, in rank
 * order, marks as lost the depths that higher-ranked cores already claimed. The placed spans are
 * swept for depths covered by several cores or by none. Finally the surviving points are bucketed
 * into fixed steps, each step taking the median current and the core with the longest run. The
 * phases must run in this order, since the sweep reads the spans and the resampling reads the
 * losses set before it.
 */
#include "record/BoreholeRecord.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Depths that differ by less than this are the same depth: sums of a top
// depth and a position differ in their last bits from the same sum made
// another way.
constexpr double kDepthTolerance = 1e-9;
// Added before flooring, so a depth a few millionths of a step below a step's top counts to that
// step: 0.3 / 0.1 is 2.9999999999999996 in doubles, and this tolerance moves it into step 3 rather
// than 2.
constexpr double kStepTolerance = 1e-6;
// Step indices beyond this are no depth at all, and their differences would
// not fit in 64 bits.
constexpr double kFarthestStep = 1e15;

// The step index of a depth, before it is made an integer.
double scaledStep(double depth, double step)
{
    return std::floor(depth / step + kStepTolerance);
}

double depthOf(const TDepthLogEntry& entry, double length, double position)
{
    // For Up, the position counts from the bottom end: top 10 m, length 2 m and position 0.5 m
    // give 11.5 m.
    return entry.Direction == TWandDirection::Down ? entry.TopDepth + position
                                                   : entry.TopDepth + length - position;
}

bool hasSpan(const TPlacedCore& core)
{
    // Spans shorter than the tolerance, zero-length ones included, take no part in the overlap and
    // gap sweep.
    return core.Span.Bottom > core.Span.Top + kDepthTolerance;
}

bool isPicked(const TMeasurementId& id, const TRecordSettings& settings)
{
    return std::find(settings.Picked.begin(), settings.Picked.end(), id) != settings.Picked.end();
}

// Placed cores in the order they win: picked first, then the newest, then
// the one given last.
std::vector<size_t> priorityOrder(const std::vector<TPlacedCore>& placed,
                                  const std::vector<TRecordMeasurement>& measurements,
                                  const TRecordSettings& settings)
{
    std::vector<size_t> order(placed.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<char> picked(placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        picked[i] = isPicked(measurements[placed[i].Measurement].Id, settings);
    // Picked ones sort first (true, as char 1, is greater than 0), then the larger CoreKey. On
    // ties, the higher index comes first, so the measurement given last wins.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (picked[a] != picked[b])
            return picked[a] > picked[b];
        const int32_t keyA = measurements[placed[a].Measurement].Id.CoreKey;
        const int32_t keyB = measurements[placed[b].Measurement].Id.CoreKey;
        if (keyA != keyB)
            return keyA > keyB;
        return a > b;
    });
    return order;
}

// Disjoint spans in depth order; touching spans are merged.
class TSpanUnion
{
public:
    // The parts of `span` the union already covers.
    std::vector<TDepthSpan> Covered(const TDepthSpan& span) const
    {
        std::vector<TDepthSpan> covered;
        // First skips the spans that end above span.Top, and the loop stops at the first span
        // starting deeper than span.Bottom. A part where Bottom equals Top, touching at one depth,
        // is still kept.
        for (auto it = First(span.Top); it != m_spans.end() && it->Top <= span.Bottom; ++it) {
            const TDepthSpan part{std::max(span.Top, it->Top), std::min(span.Bottom, it->Bottom)};
            if (part.Bottom >= part.Top)
                covered.push_back(part);
        }
        return covered;
    }

    void Add(TDepthSpan span)
    {
        // The search and the merge are widened by the tolerance, so spans that touch or nearly
        // touch fuse: with [1, 2] held, adding [2, 3] leaves the single span [1, 3].
        auto first = First(span.Top - kDepthTolerance);
        auto last = first;
        while (last != m_spans.end() && last->Top <= span.Bottom + kDepthTolerance) {
            span.Top = std::min(span.Top, last->Top);
            span.Bottom = std::max(span.Bottom, last->Bottom);
            ++last;
        }
        // The erase returns the slot where the merged span belongs, keeping the vector sorted and
        // disjoint.
        first = m_spans.erase(first, last);
        m_spans.insert(first, span);
    }

private:
    std::vector<TDepthSpan>::iterator First(double top)
    {
        // This is the first span whose bottom is not above the depth. A binary search is valid
        // because sorted, disjoint spans also have sorted bottoms.
        return std::lower_bound(m_spans.begin(), m_spans.end(), top,
                                [](const TDepthSpan& s, double depth) { return s.Bottom < depth; });
    }
    std::vector<TDepthSpan>::const_iterator First(double top) const
    {
        return std::lower_bound(m_spans.begin(), m_spans.end(), top,
                                [](const TDepthSpan& s, double depth) { return s.Bottom < depth; });
    }

    std::vector<TDepthSpan> m_spans;
};

bool inLost(const std::vector<TDepthSpan>& lost, double depth)
{
    // Finds the first lost span starting below the depth. Lost spans come from a sorted, disjoint
    // union, so only the span before it can hold the depth. Both edges count, widened by the
    // tolerance.
    auto it = std::upper_bound(lost.begin(), lost.end(), depth + kDepthTolerance,
                               [](double d, const TDepthSpan& s) { return d < s.Top; });
    return it != lost.begin() && std::prev(it)->Bottom >= depth - kDepthTolerance;
}

void listOverlaps(TBoreholeRecord& record, const std::vector<size_t>& order)
{
    // rank maps a placed index to its position in priority order, so each overlap can list its
    // cores with the winner first.
    std::vector<size_t> rank(record.Placed.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = i;
    std::vector<size_t> byTop;
    std::vector<double> edges;
    for (size_t i = 0; i < record.Placed.size(); ++i) {
        if (!hasSpan(record.Placed[i]))
            continue;
        byTop.push_back(i);
        edges.push_back(record.Placed[i].Span.Top);
        edges.push_back(record.Placed[i].Span.Bottom);
    }
    std::sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
        return record.Placed[a].Span.Top < record.Placed[b].Span.Top;
    });
    // Edges closer than the tolerance collapse into one, so no piece is thinner than rounding
    // noise.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end(),
                            [](double a, double b) { return b - a <= kDepthTolerance; }),
                edges.end());

    std::vector<size_t> active;
    size_t next = 0;
    // Sweeps the pieces between consecutive distinct edges. The set of covering cores is constant
    // within a piece, and no piece lies above the first top or below the last bottom.
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const TDepthSpan piece{edges[e], edges[e + 1]};
        // A core whose bottom is at the piece's top no longer covers it. Each core enters active
        // once, in top order, through next.
        std::erase_if(active, [&](size_t i) {
            return record.Placed[i].Span.Bottom <= piece.Top + kDepthTolerance;
        });
        while (next < byTop.size() &&
               record.Placed[byTop[next]].Span.Top <= piece.Top + kDepthTolerance)
            active.push_back(byTop[next++]);
        if (active.empty()) {
            // A gap that continues the previous one extends it, so adjacent uncovered pieces form
            // one span.
            if (!record.Uncovered.empty() &&
                std::fabs(record.Uncovered.back().Bottom - piece.Top) <= kDepthTolerance)
                record.Uncovered.back().Bottom = piece.Bottom;
            else
                record.Uncovered.push_back(piece);
            continue;
        }
        // A piece with a single core is neither a gap nor an overlap.
        if (active.size() < 2)
            continue;
        std::vector<size_t> cores = active;
        std::sort(cores.begin(), cores.end(),
                  [&](size_t a, size_t b) { return rank[a] < rank[b]; });
        // Pieces covered by the same cores in the same priority, one after another, extend the
        // last overlap rather than starting a new entry.
        if (!record.Overlaps.empty() && record.Overlaps.back().Cores == cores &&
            std::fabs(record.Overlaps.back().Span.Bottom - piece.Top) <= kDepthTolerance)
            record.Overlaps.back().Span.Bottom = piece.Bottom;
        else
            record.Overlaps.push_back({piece, std::move(cores)});
    }
}

double medianOf(double* first, double* last)
{
    // count must be at least 1. nth_element puts the upper middle value at middle with nothing
    // larger before it, so for an even count the lower middle is the largest of the first half:
    // {4, 1, 3, 2} gives 3 at middle, 2 below it, median 2.5.
    const size_t count = size_t(last - first);
    double* middle = first + count / 2;
    std::nth_element(first, middle, last);
    if (count % 2 == 1)
        return *middle;
    const double below = *std::max_element(first, middle);
    return (below + *middle) / 2;
}

void resample(TBoreholeRecord& record, const std::vector<TRecordMeasurement>& measurements)
{
    // Each point's step, current and core, then sorted by step by counting.
    std::vector<int64_t> steps;
    std::vector<double> currents;
    std::vector<int32_t> cores;
    // The reservation is an upper bound, since trimmed and lost points are skipped below.
    size_t total = 0;
    for (const TPlacedCore& core : record.Placed)
        total += measurements[core.Measurement].Points.size();
    steps.reserve(total);
    currents.reserve(total);
    cores.reserve(total);
    int64_t firstStep = std::numeric_limits<int64_t>::max();
    int64_t lastStep = std::numeric_limits<int64_t>::min();
    for (size_t c = 0; c < record.Placed.size(); ++c) {
        TPlacedCore& core = record.Placed[c];
        // Only inverted spans are skipped; a zero-length span still lets points within tolerance
        // of its one depth through.
        if (core.Span.Bottom < core.Span.Top)
            continue;
        const TRecordMeasurement& measurement = measurements[core.Measurement];
        for (const TRecordPoint& point : measurement.Points) {
            // A point is dropped if it lies outside the trimmed span or inside a part a
            // higher-ranked core claimed.
            const double depth = depthOf(core.Entry, core.Length, point.Position);
            if (depth < core.Span.Top - kDepthTolerance ||
                depth > core.Span.Bottom + kDepthTolerance || inLost(core.Lost, depth))
                continue;
            // A step index a 64-bit count cannot hold comes from a depth no
            // borehole has; converting it would give any number at all.
            const double scaled = scaledStep(depth, record.Step);
            // The negated test also rejects NaN, for which no comparison is true.
            if (!(std::fabs(scaled) < kFarthestStep))
                throw Exception(QStringLiteral("Core \"%1\" lies at %2 m. Check the depth log for "
                                               "a depth typed wrong.")
                                    .arg(measurement.CoreName)
                                    .arg(depth));
            const auto step = int64_t(scaled);
            firstStep = std::min(firstStep, step);
            lastStep = std::max(lastStep, step);
            steps.push_back(step);
            currents.push_back(point.Current);
            cores.push_back(int32_t(c));
            // PointsUsed is counted here, after the filters, so it holds only the points that
            // reach the record.
            ++core.PointsUsed;
        }
    }
    if (steps.empty())
        return;

    // A depth typed wrong by kilometres, or a step far finer than the
    // points are apart, would otherwise ask for gigabytes (some 180 bytes a
    // step while the record is made): ten million steps are 1,000 m at
    // 0.1 mm.
    constexpr int64_t MostSteps = 10'000'000;
    if (lastStep - firstStep + 1 > MostSteps || lastStep < firstStep)
        throw Exception(QStringLiteral("The cores span %1 m to %2 m: more than %3 steps of %4 m. "
                                       "Choose a coarser step, or check the depth log for a "
                                       "depth typed wrong.")
                            .arg(double(firstStep) * record.Step)
                            .arg(double(lastStep + 1) * record.Step)
                            .arg(MostSteps)
                            .arg(record.Step));
    // The count is inclusive: steps 5 through 7 are three steps.
    const size_t stepCount = size_t(lastStep - firstStep + 1);
    record.FirstStep = firstStep;
    record.Current.assign(stepCount, std::numeric_limits<double>::quiet_NaN());
    record.Count.assign(stepCount, 0);
    record.Core.assign(stepCount, -1);
    for (int64_t step : steps)
        ++record.Count[size_t(step - firstStep)];
    // Counting sort: offset[s] is where step s's points start in the sorted arrays and offset[s +
    // 1] where they end. Counts {2, 0, 1} give offsets {0, 2, 2, 3}.
    std::vector<size_t> offset(stepCount + 1, 0);
    for (size_t s = 0; s < stepCount; ++s)
        offset[s + 1] = offset[s] + size_t(record.Count[s]);
    std::vector<double> sortedCurrents(steps.size());
    std::vector<int32_t> sortedCores(steps.size());
    {
        // fill is a write cursor per step. Visiting points in gathering order keeps each step's
        // points in core order, which the run count below relies on.
        std::vector<size_t> fill(offset.begin(), offset.end() - 1);
        for (size_t i = 0; i < steps.size(); ++i) {
            const size_t at = fill[size_t(steps[i] - firstStep)]++;
            sortedCurrents[at] = currents[i];
            sortedCores[at] = cores[i];
        }
    }
    // Points are gathered core by core and keep that order in their step:
    // each core's points in a step are one run.
    for (size_t s = 0; s < stepCount; ++s) {
        if (record.Count[s] == 0)
            continue;
        record.Current[s] =
            medianOf(sortedCurrents.data() + offset[s], sortedCurrents.data() + offset[s + 1]);
        // The longest run is that core's number of points in the step. Only a strictly longer run
        // replaces best, so on a tie the core with the lower placed index keeps the step.
        int32_t best = sortedCores[offset[s]];
        size_t bestRun = 0;
        for (size_t i = offset[s]; i < offset[s + 1];) {
            size_t j = i;
            while (j < offset[s + 1] && sortedCores[j] == sortedCores[i])
                ++j;
            if (j - i > bestRun) {
                bestRun = j - i;
                best = sortedCores[i];
            }
            i = j;
        }
        record.Core[s] = best;
    }
}

} // namespace

int64_t RecordStepOf(double depth, double step)
{
    // Floors as the resampler does, so a depth maps to the same index the record stores;
    // subtracting FirstStep gives the position in Current.
    return int64_t(scaledStep(depth, step));
}

TBoreholeRecord BuildBoreholeRecord(const std::vector<TRecordMeasurement>& measurements,
                                    const TDepthLog& log, const TRecordSettings& settings)
{
    // The negated comparison also rejects NaN; infinities fail isfinite.
    if (!(settings.Step > 0) || !std::isfinite(settings.Step))
        throw Exception(QStringLiteral("The record's step must be more than 0 m"));
    TBoreholeRecord record;
    record.Step = settings.Step;

    for (size_t i = 0; i < measurements.size(); ++i) {
        const TRecordMeasurement& measurement = measurements[i];
        const TDepthLogEntry* entry = FindDepthLogEntry(log, measurement.CoreName);
        if (entry == nullptr) {
            record.Unplaced.push_back(i);
            continue;
        }
        // A measurement with a log entry but no points is neither placed nor listed in Unplaced.
        if (measurement.Points.empty())
            continue;
        double largest = measurement.Points.front().Position;
        for (const TRecordPoint& point : measurement.Points)
            largest = std::max(largest, point.Position);
        const double length = entry->Length.value_or(largest);
        TPlacedCore core;
        core.Measurement = i;
        core.Entry = *entry;
        core.Length = length;
        // Trims are in millimetres: top 10 m, length 1 m and trims of 50 mm and 20 mm give the
        // span [10.05, 10.98].
        core.Span = {entry->TopDepth + entry->TrimTopMm / 1000,
                     entry->TopDepth + length - entry->TrimBottomMm / 1000};
        // Trims that leave nothing would drop the core from the record
        // without a word.
        if (entry->TrimTopMm + entry->TrimBottomMm > 0 &&
            !(core.Span.Bottom > core.Span.Top + kDepthTolerance))
            throw Exception(QStringLiteral("Core \"%1\" is %2 m long: its trims of %3 mm and %4 mm "
                                           "leave nothing of it. Check its trims or length in "
                                           "the depth log.")
                                .arg(measurement.CoreName)
                                .arg(length)
                                .arg(entry->TrimTopMm)
                                .arg(entry->TrimBottomMm));
        record.Placed.push_back(std::move(core));
    }

    const std::vector<size_t> order = priorityOrder(record.Placed, measurements, settings);
    TSpanUnion covered;
    for (size_t index : order) {
        TPlacedCore& core = record.Placed[index];
        if (core.Span.Bottom < core.Span.Top)
            continue;
        // Lost is taken before the core's own span is added, so a core never loses against itself.
        // The first core in order keeps its whole span, and each later one keeps only what is
        // left.
        core.Lost = covered.Covered(core.Span);
        covered.Add(core.Span);
    }
    // The overlap sweep uses the same order, so each overlap's Cores list starts with the core
    // whose points fill those depths.
    listOverlaps(record, order);
    resample(record, measurements);
    return record;
}

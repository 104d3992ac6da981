#pragma once

#include <QPointF>
#include <optional>
#include <utility>
#include <vector>

// The span one axis of a plot shows for a stream of values: all of them,
// except a few lying far outside the rest (a glitch of the unit), which
// would squeeze the rest into a line. Works for any plotted quantity.
class TAxisBounds
{
public:
    // At most this many values on an axis are ever left out: a narrow peak
    // of a few more readings is the signal.
    static constexpr int kMaxLeftOut = 3;
    // A value is left out only when it lies further from the rest than this
    // many times the rest's own span...
    static constexpr double kGapToSpan = 4;
    // ...and further than this share of the rest's largest magnitude.
    static constexpr double kGapToMagnitude = 0.5;

    // `point` is what the value belongs to, handed back for those left out.
    void Add(double value, QPointF point);

    struct TResult
    {
        double Min = 0;
        double Max = 0;
        std::vector<QPointF> LeftOut;
    };
    // Nothing when no value was added.
    std::optional<TResult> Result() const;

private:
    using TEntry = std::pair<double, QPointF>;
    // The smallest values in ascending order and the largest in descending.
    std::vector<TEntry> m_low;
    std::vector<TEntry> m_high;
    long long m_count = 0;
};

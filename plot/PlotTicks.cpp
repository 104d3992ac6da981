/*
 * Picks a round tick step for a range and formats tick labels with the step's number of decimals
 * and a chosen separator.
 */
#include "plot/PlotTicks.h"

#include <algorithm>
#include <cmath>

TPlotTicks NiceTicks(double low, double high, int maxCount)
{
    TPlotTicks ticks;
    const double span = high - low;
    if (!(span > 0) || !std::isfinite(span) || maxCount < 1)
        return ticks;
    const double rough = span / maxCount;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The step is the smallest of 1, 2 or 5 times the power of ten that reaches the rough step,
    // otherwise 10 times it. For 0..7 with 5 ticks, rough is 1.4 and the step is 2, giving ticks
    // 0, 2, 4, 6.
    double step = 10 * power;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    ticks.Step = step;
    // A step of 0.05 gives 2 decimals.
    ticks.Decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    // Counted in whole steps, so a far-off range cannot stall the count.
    const int count = int(std::min(last - first, 4.0 * maxCount + 4));
    for (int i = 0; i <= count; ++i)
        ticks.Values.push_back((first + i) * step);
    return ticks;
}

QString TickLabel(double value, const TPlotTicks& ticks, QChar decimalSeparator)
{
    // Values a rounding step away from zero would otherwise print as "-0.00".
    if (std::fabs(value) < ticks.Step * 1e-6)
        value = 0;
    QString text = QString::number(value, 'f', ticks.Decimals);
    if (decimalSeparator != u'.')
        text.replace(u'.', decimalSeparator);
    return text;
}

#pragma once

#include <QChar>
#include <QString>
#include <vector>

// Tick marks of one axis at round values (1, 2 or 5 times a power of ten).
struct TPlotTicks
{
    std::vector<double> Values;
    double Step = 0;
    // Digits after the separator that tell neighbouring ticks apart.
    int Decimals = 0;
};

// At most about `maxCount` ticks inside [low, high]; none for an empty range.
TPlotTicks NiceTicks(double low, double high, int maxCount);

// A tick's label with the ticks' decimals; never "-0".
QString TickLabel(double value, const TPlotTicks& ticks, QChar decimalSeparator);

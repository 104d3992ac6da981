#pragma once

#include "plot/PlotRange.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class TECMCore;

// A stretch of a profile whose readings are missing, in the plot's units:
// where the line is broken, from the last drawn reading before it to the
// first one after it (or the missing readings' own positions at an end).
struct TPlotGap
{
    double From = 0;
    double To = 0;
    // The points (counted from 0) that miss a reading.
    int FirstIndex = 0;
    int Count = 0;

    bool operator==(const TPlotGap&) const = default;
};

// Finds the gaps of any profile given reading by reading in its order: the
// position when there is one, and whether the reading is drawn.
class TGapFinder
{
public:
    void Add(std::optional<double> position, bool drawn);
    // The gaps found; a profile with no drawn reading has none.
    std::vector<TPlotGap> Take();

private:
    void Close(std::optional<double> next);

    int m_index = 0;
    std::optional<double> m_lastDrawn;
    // The open run of missing readings.
    bool m_inGap = false;
    int m_first = 0;
    std::optional<double> m_low;
    std::optional<double> m_high;
    bool m_anyDrawn = false;
    std::vector<TPlotGap> m_gaps;
};

// The gaps of a core: points that miss a position, a current or both.
std::vector<TPlotGap> PlotGaps(const TECMCore& core, bool metric);

// Marks each gap where it is so that a single missing reading shows at any
// zoom: a light band over the data area and a solid mark on the position
// axis, both at least kMinGapPixels wide.
inline constexpr double kMinGapPixels = 3;
void PaintGaps(QPainter& painter, const TPlotMapping& mapping, const std::vector<TPlotGap>& gaps);

// The pixels a gap covers on the position axis, widened to kMinGapPixels.
std::pair<double, double> GapPixels(const TPlotGap& gap, const TPlotMapping& mapping);

// "points 42 to 60 miss a reading, 0.400 to 0.600 m" or "point 7 misses a
// reading, at 0.250 m", points counted from 1.
QString GapText(const TPlotGap& gap, const QString& unit, QChar decimalSeparator);

// The gaps in one line, the first `most` by where they are: "Missing
// readings: point 21 (0.190 to 0.210 m), points 51 to 60 (0.490 to 0.600 m)
// and 2 more"; empty without gaps.
QString GapListText(const std::vector<TPlotGap>& gaps, const QString& unit, QChar decimalSeparator,
                    int most = 4);

#pragma once

#include "model/ECMData.h"
#include "plot/PlotRange.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What the drawn readings of a plot span.
struct TPlotBounds
{
    // Nothing when there is no reading to draw.
    std::optional<TPlotRange> Range;
    // Readings far outside the rest, left out of the range (position and current).
    std::vector<QPointF> LeftOut;
};

// One core drawn in a plot: the collection's own core, not a copy.
struct TPlotSeries
{
    int32_t Key = 0;
    const TECMCore* Core = nullptr;
    QColor Colour;
    bool Primary = false;

    // Name and recording time, as the legend shows them.
    QString Label() const;
};

// What a plot shows: cores of a collection, named by their keys, with the
// position in metres or in feet.
struct TPlotContent
{
    const TECMData* Data = nullptr;
    // The core the plot is about; its points are those of the points list.
    std::optional<int32_t> Primary;
    // Cores drawn over it for comparison.
    std::vector<int32_t> Overlays;
    bool Metric = true;

    bool operator==(const TPlotContent&) const = default;

    // The primary core first, then the overlays in key order, each core once;
    // keys the collection does not hold are left out.
    std::vector<TPlotSeries> Series() const;
    QString Title() const;
    QString XTitle() const;
    static QString YTitle();
    // The readings drawn (a point that misses either reading is a gap and
    // counts for neither axis), leaving out a few far outside the rest. One
    // pass over the points.
    TPlotBounds Bounds() const;
    std::optional<TPlotRange> DataBounds() const { return Bounds().Range; }
    // The range a plot shows before it is zoomed: the bounds with some room
    // above and below the currents.
    std::optional<TPlotRange> FullRange() const { return FullRange(Bounds()); }
    static std::optional<TPlotRange> FullRange(const TPlotBounds& bounds);
};

// A text as a plot shows it: control characters, which no picture format
// draws and XML cannot hold, become U+FFFD.
QString PlotText(const QString& text);

// The primary core is drawn in this colour; the others each in their own.
QColor PrimaryColour();
// The colour of the core on line `index` of the cores list: the same core
// keeps its colour whichever others are shown.
QColor OverlayColour(int index);

// Position in the plot's unit for a position in metres.
inline double PlotPosition(double metres, bool metric)
{
    return metric ? metres : metres * kFeetPerMetre;
}

// Calls point(QPointF) for every point with both readings, in point order,
// and gap() for every point that misses one: a missing reading breaks the line.
template <typename Point, typename Gap>
void VisitPlotPoints(const TECMCore& core, bool metric, Point&& point, Gap&& gap)
{
    const double factor = metric ? 1.0 : kFeetPerMetre;
    for (const auto& [key, reading] : core.GetPoints()) {
        const double position = reading.GetPosition();
        const double current = reading.GetCurrent();
        if (IsNoValue(position) || IsNoValue(current))
            gap();
        else
            point(QPointF(position * factor, current));
    }
}

// The core's line as drawn at full resolution: one list of points for each
// stretch between missing readings.
std::vector<std::vector<QPointF>> PlotSegments(const TECMCore& core, bool metric);

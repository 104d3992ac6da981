#pragma once

#include "plot/PlotPainter.h"
#include "plot/PlotRange.h"

#include <QString>

class QPainter;

// What a plot's frame says: its title and its axes' titles. The x axis may
// count in another unit than the data (feet over depths in metres): a tick
// value v stands at data x = v / XScale.
struct TPlotAxes
{
    QString Title;
    QString XTitle;
    QString YTitle;
    double XScale = 1;
};

// Where the title, the axes and the data area go: the title and then the
// axes' titles are dropped first when the plot is short; a legend of
// `legendWidth` (0: none) stands right of the area.
TPlotLayout LayoutAxes(const TPlotAxes& axes, const TPlotRange& range, const QRectF& bounds,
                       const TPlotStyle& style, double legendWidth = 0);

// The grid under the data, at the ticks.
void PaintGrid(QPainter& painter, const TPlotLayout& layout, const TPlotMapping& mapping,
               const TPlotAxes& axes, const TPlotStyle& style);

// The frame, ticks and their labels, the axes' titles and the title.
void PaintAxes(QPainter& painter, const TPlotLayout& layout, const TPlotMapping& mapping,
               const TPlotAxes& axes, const TPlotStyle& style);

#pragma once

#include "plot/PlotContent.h"
#include "plot/PlotGaps.h"
#include "plot/PlotRange.h"
#include "plot/PlotTicks.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// How a plot is drawn, the same on the screen and in a file.
struct TPlotStyle
{
    QFont Font;
    QFont TitleFont;
    // Points are reduced to pixel columns this wide (in the painter's units).
    double ColumnWidth = 1;
    bool Antialiased = true;
    // Lines of the data, in the painter's units.
    double LineWidth = 1;
    // Device pixels to a unit on a raster device; vector pictures have none.
    double PixelRatio = 1;
    bool Raster = true;
    QChar DecimalSeparator = u'.';

    // The program's font at plot sizes; the user's decimal separator.
    static TPlotStyle Default();
};

// Where the parts of a plot go in a picture of a given size.
struct TPlotLayout
{
    QRectF Bounds;
    // The data area inside the axes.
    QRectF Area;
    // Empty where there is no room for it: a short plot drops the title
    // first, then the axes' titles (the quick look still names the units).
    QRectF Title;
    QRectF XTitle;
    QRectF YTitle;
    QRectF Legend;
    TPlotTicks XTicks;
    TPlotTicks YTicks;
};

// What a plot marks besides its lines: one pass over the points, so a plot
// shown again and again computes it once for its content.
struct TPlotMarks
{
    // The primary core's missing readings.
    std::vector<TPlotGap> Gaps;
    // Readings left out of the full range as glitches.
    std::vector<QPointF> LeftOut;

    static TPlotMarks Of(const TPlotContent& content);
    static TPlotMarks Of(const TPlotContent& content, const TPlotBounds& bounds);
};

TPlotLayout LayoutPlot(const TPlotContent& content, const TPlotRange& range, const QRectF& bounds,
                       const TPlotStyle& style);

// Title, axes with ticks, units and grid, each series as lines with gaps, and
// a legend when more than one core is shown.
void PaintPlot(QPainter& painter, const TPlotLayout& layout, const TPlotContent& content,
               const TPlotRange& range, const TPlotStyle& style);
// The same with the marks computed before.
void PaintPlot(QPainter& painter, const TPlotLayout& layout, const TPlotContent& content,
               const TPlotRange& range, const TPlotStyle& style, const TPlotMarks& marks);

// The texts a plot shows with no core.
QString EmptyPlotText();
// The note a plot shows while `count` readings left out of its range as
// glitches are off the scale; each has a mark at the edge.
QString LeftOutNote(int count);

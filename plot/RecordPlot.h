#pragma once

#include "plot/PlotPainter.h"
#include "plot/PlotRange.h"
#include "record/BoreholeRecord.h"
#include "record/RecordPeaks.h"

#include <QString>
#include <optional>

class QPainter;

// What the plot of a borehole record shows: the resampled current against
// depth, gaps as gaps, the background the peaks were measured
// against, and each peak as a band with a mark at its highest step.
struct TRecordPlotContent
{
    const TBoreholeRecord* Record = nullptr;
    // Optional: without it, no background and no peaks.
    const TRecordPeaks* Peaks = nullptr;
    // The depth axis in metres, else in feet; the data stays in metres.
    bool Metric = true;

    QString Title() const;
    QString XTitle() const;
    static QString YTitle();
    // Depth units per metre on the axis.
    double DepthScale() const;
    // The whole record with some room above and below the currents, or
    // nothing when it has no step.
    std::optional<TPlotRange> FullRange() const;
};

// Where the parts go: the same look as a core's plot, without a legend.
TPlotLayout LayoutRecordPlot(const TRecordPlotContent& content, const TPlotRange& range,
                             const QRectF& bounds, const TPlotStyle& style);

// Only the steps inside the range are visited, so a zoomed plot of a long
// record costs what it shows.
void PaintRecordPlot(QPainter& painter, const TPlotLayout& layout,
                     const TRecordPlotContent& content, const TPlotRange& range,
                     const TPlotStyle& style);

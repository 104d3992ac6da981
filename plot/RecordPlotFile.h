#pragma once

#include "plot/PlotFile.h"
#include "plot/RecordPlot.h"

#include <QImage>
#include <QSize>
#include <QString>

// A borehole's record drawn onto an image or into a PNG, SVG or PDF file,
// as a core's plot is.

// The plot at `size` logical pixels, `pixelRatio` device pixels each, on white.
QImage RenderRecordPlotImage(const TRecordPlotContent& content, const TPlotRange& range, QSize size,
                             double pixelRatio = 1);

// Writes the plot; an existing file is replaced only once the new one is
// complete. Raises Exception with a message that names the file.
void SaveRecordPlot(const TRecordPlotContent& content, const TPlotRange& range, const QString& path,
                    QSize size, TPlotFormat format, double pixelRatio = 1);

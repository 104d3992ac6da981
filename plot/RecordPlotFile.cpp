/*
 * Draws a borehole record's plot onto an image or into a saved file. Both paths hand one shared
 * painting routine to the generic picture helpers, which call it back with the painter, size and
 * pixel ratio they chose. The file path also passes the record's title and a combined axis title
 * to the saver.
 */
#include "plot/RecordPlotFile.h"

#include "plot/PlotFile.h"

#include <QPainter>

namespace {

void paintInto(QPainter& painter, const TRecordPlotContent& content, const TPlotRange& range,
               QSize size, double pixelRatio)
{
    // The style and layout are rebuilt from the size and ratio the helper passes in, not the
    // caller's, so each target gets a layout fitted to its own canvas.
    const TPlotStyle style = PictureStyle(pixelRatio);
    const TPlotLayout layout =
        LayoutRecordPlot(content, range, QRectF(QPointF(), QSizeF(size)), style);
    PaintRecordPlot(painter, layout, content, range, style);
}

} // namespace

QImage RenderRecordPlotImage(const TRecordPlotContent& content, const TPlotRange& range, QSize size,
                             double pixelRatio)
{
    return RenderPlotPicture(size, pixelRatio, [&](QPainter& painter, QSize at, double ratio) {
        paintInto(painter, content, range, at, ratio);
    });
}

void SaveRecordPlot(const TRecordPlotContent& content, const TPlotRange& range, const QString& path,
                    QSize size, TPlotFormat format, double pixelRatio)
{
    SavePlotPicture(path, size, format, pixelRatio, content.Title(),
                    content.XTitle() + QStringLiteral(", ") + TRecordPlotContent::YTitle(),
                    [&](QPainter& painter, QSize at, double ratio) {
                        paintInto(painter, content, range, at, ratio);
                    });
}

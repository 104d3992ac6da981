#include "plot/RecordPlotFile.h"

#include "platform/Exception.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

// As for a core: vector pictures keep detail finer than a pixel.
constexpr double kVectorColumnWidth = 0.25;
constexpr double kScreenDpi = 96;

void paintInto(QPainter& painter, const TRecordPlotContent& content, const TPlotRange& range,
               QSize size, double pixelRatio)
{
    TPlotStyle style = TPlotStyle::Default();
    style.Raster = pixelRatio > 0;
    style.PixelRatio = style.Raster ? pixelRatio : 1;
    if (!style.Raster)
        style.ColumnWidth = kVectorColumnWidth;
    const TPlotLayout layout =
        LayoutRecordPlot(content, range, QRectF(QPointF(), QSizeF(size)), style);
    PaintRecordPlot(painter, layout, content, range, style);
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw Exception(QStringLiteral("Could not save the plot to \"%1\": %2").arg(path, reason));
}

} // namespace

QImage RenderRecordPlotImage(const TRecordPlotContent& content, const TPlotRange& range, QSize size,
                             double pixelRatio)
{
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintInto(painter, content, range, size, pixelRatio);
    return image;
}

void SaveRecordPlot(const TRecordPlotContent& content, const TPlotRange& range, const QString& path,
                    QSize size, TPlotFormat format, double pixelRatio)
{
    if (size.width() < 1 || size.height() < 1)
        fail(path,
             QStringLiteral("the size %1 x %2 is empty").arg(size.width()).arg(size.height()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    switch (format) {
    case TPlotFormat::Png: {
        const QImage image = RenderRecordPlotImage(content, range, size, pixelRatio);
        if (!image.save(&file, "PNG"))
            fail(path, file.errorString());
        break;
    }
    case TPlotFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(), size));
        svg.setResolution(int(kScreenDpi));
        // The generator writes these as they are.
        svg.setTitle(content.Title().toHtmlEscaped());
        svg.setDescription((content.XTitle() + QStringLiteral(", ") + TRecordPlotContent::YTitle())
                               .toHtmlEscaped());
        QPainter painter;
        if (!painter.begin(&svg))
            fail(path, file.errorString());
        paintInto(painter, content, range, size, 0);
        painter.end();
        break;
    }
    case TPlotFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setTitle(content.Title());
        pdf.setCreator(QStringLiteral("ECM"));
        pdf.setResolution(int(kScreenDpi));
        pdf.setPageSize(QPageSize(QSizeF(size) * 72 / kScreenDpi, QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QPainter painter;
        if (!painter.begin(&pdf))
            fail(path, file.errorString());
        const QSize page(painter.device()->width(), painter.device()->height());
        paintInto(painter, content, range, page.isEmpty() ? size : page, 0);
        painter.end();
        break;
    }
    }
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    if (!file.commit())
        fail(path, file.errorString());
}

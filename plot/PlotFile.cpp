/*
 * Draws plots into PNG images, SVG files and PDF pages. Every output goes through a TPlotPaint
 * callback given the logical size and a pixel ratio, with 0 meaning vector; paintInto turns these
 * into a style, a layout over the whole size and the painting. SavePlotPicture writes through a
 * QSaveFile and raises Exception on any failure. SavePlot and RenderCorePlot add the content,
 * title and description on top of it.
 */
#include "plot/PlotFile.h"

#include "platform/Exception.h"
#include "plot/PlotPainter.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

// Vector pictures keep finer detail than a pixel: they are zoomed when viewed.
constexpr double kVectorColumnWidth = 0.25;
// The resolution given to the SVG and PDF writers. The PDF page is sized from it: 1200 × 600
// pixels × 72 / 96 gives a page of 900 × 450 points.
constexpr double kScreenDpi = 96;

void paintInto(QPainter& painter, const TPlotContent& content, const TPlotRange& range, QSize size,
               double pixelRatio)
{
    const TPlotStyle style = PictureStyle(pixelRatio);
    const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), QSizeF(size)), style);
    PaintPlot(painter, layout, content, range, style);
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw Exception(QStringLiteral("Could not save the plot to \"%1\": %2").arg(path, reason));
}

} // namespace

std::optional<TPlotFormat> PlotFormatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1StringView("png"))
        return TPlotFormat::Png;
    if (suffix == QLatin1StringView("svg"))
        return TPlotFormat::Svg;
    if (suffix == QLatin1StringView("pdf"))
        return TPlotFormat::Pdf;
    return std::nullopt;
}

QString PlotFormatSuffix(TPlotFormat format)
{
    // Png, like any value not listed, ends at "png".
    switch (format) {
    case TPlotFormat::Svg:
        return QStringLiteral("svg");
    case TPlotFormat::Pdf:
        return QStringLiteral("pdf");
    case TPlotFormat::Png:
        break;
    }
    return QStringLiteral("png");
}

TPlotStyle PictureStyle(double pixelRatio)
{
    TPlotStyle style = TPlotStyle::Default();
    // A ratio of 0 or below asks for vector drawing, which is painted at ratio 1 with a narrower
    // column width.
    style.Raster = pixelRatio > 0;
    style.PixelRatio = style.Raster ? pixelRatio : 1;
    if (!style.Raster)
        style.ColumnWidth = kVectorColumnWidth;
    return style;
}

QImage RenderPlotPicture(QSize size, double pixelRatio, const TPlotPaint& paint)
{
    // The device pixels are the logical size times the ratio, at least 1 × 1: 1200 × 600 at ratio
    // 2 gives 2400 × 1200. The image's device pixel ratio lets the callback paint in logical
    // pixels.
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, size, pixelRatio);
    return image;
}

void SavePlotPicture(const QString& path, QSize size, TPlotFormat format, double pixelRatio,
                     const QString& title, const QString& description, const TPlotPaint& paint)
{
    // This is checked before the file is opened, so an empty size leaves no file behind.
    if (size.width() < 1 || size.height() < 1)
        fail(path,
             QStringLiteral("the size %1 x %2 is empty").arg(size.width()).arg(size.height()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // anywhere below leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    switch (format) {
    case TPlotFormat::Png: {
        const QImage image = RenderPlotPicture(size, pixelRatio, paint);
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
        // The generator writes these as they are: escaped here, or a name
        // with "<" or "&" would break the XML.
        svg.setTitle(title.toHtmlEscaped());
        svg.setDescription(description.toHtmlEscaped());
        QPainter painter;
        if (!painter.begin(&svg))
            fail(path, file.errorString());
        // Vector outputs are painted with ratio 0, which PictureStyle turns into the vector style.
        paint(painter, size, 0);
        painter.end();
        break;
    }
    case TPlotFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("ECM"));
        pdf.setResolution(int(kScreenDpi));
        pdf.setPageSize(QPageSize(QSizeF(size) * 72 / kScreenDpi, QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QPainter painter;
        if (!painter.begin(&pdf))
            fail(path, file.errorString());
        // The page may round to whole points: draw on what it is.
        const QSize page(painter.device()->width(), painter.device()->height());
        // If the device reports an empty page, the requested size is used instead.
        paint(painter, page.isEmpty() ? size : page, 0);
        painter.end();
        break;
    }
    }
    // A write error raised while painting is caught here, before commit, so an incomplete file
    // never replaces the old one.
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    if (!file.commit())
        fail(path, file.errorString());
}

QImage RenderPlotImage(const TPlotContent& content, const TPlotRange& range, QSize size,
                       double pixelRatio)
{
    return RenderPlotPicture(size, pixelRatio, [&](QPainter& painter, QSize at, double ratio) {
        paintInto(painter, content, range, at, ratio);
    });
}

void SavePlot(const TPlotContent& content, const TPlotRange& range, const QString& path, QSize size,
              TPlotFormat format, double pixelRatio)
{
    // The description joins the two axis titles, as in "Position (m), Current (µA)".
    SavePlotPicture(path, size, format, pixelRatio, content.Title(),
                    content.XTitle() + QStringLiteral(", ") + TPlotContent::YTitle(),
                    [&](QPainter& painter, QSize at, double ratio) {
                        paintInto(painter, content, range, at, ratio);
                    });
}

void RenderCorePlot(const TECMData& data, int32_t key, const std::vector<int32_t>& overlays,
                    bool metric, const QString& path, QSize size, std::optional<TPlotFormat> format)
{
    // The suffix decides only when no format is given. Both this check and the core check run
    // before any file is opened.
    if (!format)
        format = PlotFormatOf(path);
    if (!format)
        fail(path, QStringLiteral("the name does not end in .png, .svg or .pdf"));
    if (data.CoreAt(key) == nullptr)
        fail(path, QStringLiteral("there is no core %1").arg(key));
    TPlotContent content;
    content.Data = &data;
    content.Primary = key;
    content.Overlays = overlays;
    content.Metric = metric;
    // A core without any drawable reading has no full range and is drawn over a default
    // TPlotRange.
    const TPlotRange range = content.FullRange().value_or(TPlotRange());
    SavePlot(content, range, path, size, *format);
}

#pragma once

#include "plot/PlotContent.h"
#include "plot/PlotRange.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

enum class TPlotFormat
{
    Png,
    Svg,
    Pdf
};

// The size a plot is saved at when nobody chose one.
inline constexpr QSize kDefaultPlotFileSize(1200, 600);

// The format a file name asks for by its suffix (.png, .svg, .pdf, any case).
std::optional<TPlotFormat> PlotFormatOf(const QString& path);
QString PlotFormatSuffix(TPlotFormat format);

class QPainter;
struct TPlotStyle;

// Paints a picture of `size` logical pixels; a pixel ratio of 0 asks for a
// vector picture (SVG, PDF).
using TPlotPaint = std::function<void(QPainter& painter, QSize size, double pixelRatio)>;

// The style a plot is drawn with into a picture of that pixel ratio.
TPlotStyle PictureStyle(double pixelRatio);

// The picture on white, `size` logical pixels at `pixelRatio` device pixels each.
QImage RenderPlotPicture(QSize size, double pixelRatio, const TPlotPaint& paint);

// Writes the picture as PNG (at `pixelRatio`), SVG or PDF with its title and
// description. An existing file is replaced only once the new one is
// complete. Raises Exception with a message that names the file.
void SavePlotPicture(const QString& path, QSize size, TPlotFormat format, double pixelRatio,
                     const QString& title, const QString& description, const TPlotPaint& paint);

// The plot as an image of `size` logical pixels at `pixelRatio` device
// pixels each, on white.
QImage RenderPlotImage(const TPlotContent& content, const TPlotRange& range, QSize size,
                       double pixelRatio = 1);

// Writes the plot at `size` (pixels; a PNG has `pixelRatio` device pixels to
// each). An existing file is replaced only once the new one is complete.
// Raises Exception with a message that names the file.
void SavePlot(const TPlotContent& content, const TPlotRange& range, const QString& path, QSize size,
              TPlotFormat format, double pixelRatio = 1);

// For use without a window (a QGuiApplication must exist, the offscreen
// platform will do): the plot of the core with `key`, the cores of
// `overlays` drawn over it, over all of its data, saved to `path` in the
// format its suffix names unless `format` is given. Raises Exception when
// the core is missing, the format unknown or the file cannot be written.
void RenderCorePlot(const TECMData& data, int32_t key, const std::vector<int32_t>& overlays,
                    bool metric, const QString& path, QSize size = kDefaultPlotFileSize,
                    std::optional<TPlotFormat> format = std::nullopt);

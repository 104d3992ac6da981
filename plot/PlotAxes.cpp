/*
 * Lays out and paints a plot's frame, grid, tick labels and titles. LayoutAxes measures the text
 * and drops the titles when the height leaves too little room for the data. It chooses the y ticks
 * from the area's height, which fixes the left margin through the widest y label. Space for a
 * legend is reserved on the right, and the x ticks are then fitted to the remaining width.
 * PaintGrid and PaintAxes draw from that layout, turning values into pixels through a
 * TPlotMapping. The x ticks are in units multiplied by XScale and are divided by it again before
 * mapping.
 */
#include "plot/PlotAxes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPad = 6;
constexpr double kTickLength = 4;
// Ticks are kept at least this far apart, labels included.
constexpr double kTickGapX = 24;
// About one y tick per 25 pixels: a 200-pixel area asks for 8.
constexpr double kTickSpacingY = 25;
// The data area never falls below 20 pixels in either direction, even when the bounds are smaller.
constexpr double kMinArea = 20;
// Below this height the data comes before the title.
constexpr double kRoomyArea = 80;

const QColor kText(0x10, 0x10, 0x10);
const QColor kFrame(0x70, 0x70, 0x70);
const QColor kGrid(0xe4, 0xe4, 0xe4);

QString label(double value, const TPlotTicks& ticks, const TPlotStyle& style)
{
    return TickLabel(value, ticks, style.DecimalSeparator);
}

double widestLabel(const TPlotTicks& ticks, const QFontMetricsF& metrics, const TPlotStyle& style)
{
    double widest = 0;
    for (double value : ticks.Values)
        widest = std::max(widest, metrics.horizontalAdvance(label(value, ticks, style)));
    return widest;
}

// As many ticks as fit without their labels touching.
TPlotTicks xTicks(double from, double to, double width, const QFontMetricsF& metrics,
                  const TPlotStyle& style)
{
    // Starts at one tick per 60 pixels, at least 2: 300 pixels ask for 5.
    int count = std::max(2, int(width / 60));
    TPlotTicks ticks = NiceTicks(from, to, count);
    // NiceTicks may return another count than asked, so the real count is checked. Example: labels
    // 30 wide plus the 24-pixel gap take 54 each, and 6 ticks need 324 > 300, so fewer ticks are
    // asked for until they fit or the count reaches 1.
    while (count > 1 && !ticks.Values.empty() &&
           (widestLabel(ticks, metrics, style) + kTickGapX) * double(ticks.Values.size()) > width) {
        --count;
        ticks = NiceTicks(from, to, count);
    }
    return ticks;
}

} // namespace

TPlotLayout LayoutAxes(const TPlotAxes& axes, const TPlotRange& range, const QRectF& bounds,
                       const TPlotStyle& style, double legendWidth)
{
    TPlotLayout layout;
    layout.Bounds = bounds;
    const QFontMetricsF metrics(style.Font);
    const QFontMetricsF titleMetrics(style.TitleFont);
    const double line = metrics.height();

    // The title and the axes' titles as long as the data keeps room.
    const double titleRow = titleMetrics.height() + kPad;
    const double tickRow = line + kTickLength + 2;
    const double axisRow = line + 2;
    // The outer padding above and below, plus the row of x tick labels.
    const double chrome = 2 * kPad + tickRow;
    // Example with a tick row of 21, padding 12 and an axis row of 17: a height of 100 leaves 50 ≥
    // 40, so axis titles stay; the title needs a further title row and at least 80 left after it.
    const bool withAxisTitles = bounds.height() - chrome - axisRow >= kRoomyArea / 2;
    const bool withTitle =
        bounds.height() - chrome - axisRow - titleRow >= kRoomyArea && withAxisTitles;
    const double top = bounds.top() + kPad + (withTitle ? titleRow : 0);
    if (withTitle)
        layout.Title = QRectF(bounds.left() + kPad, bounds.top() + kPad, bounds.width() - 2 * kPad,
                              titleMetrics.height());
    const double bottom = bounds.bottom() - kPad - tickRow - (withAxisTitles ? axisRow : 0);
    const double areaHeight = std::max(kMinArea, bottom - top);
    layout.YTicks = NiceTicks(range.YMin, range.YMax, std::max(2, int(areaHeight / kTickSpacingY)));
    // The rotated title needs the area's height for its length.
    const bool withYTitle = withAxisTitles && areaHeight >= metrics.horizontalAdvance(axes.YTitle);
    // Padding, the rotated title's column when present, the widest y label, the tick and a 3-pixel
    // gap, the same gap PaintAxes leaves before the labels.
    const double left = bounds.left() + kPad + (withYTitle ? line + kPad : 0) +
                        widestLabel(layout.YTicks, metrics, style) + kTickLength + 3;

    double right = bounds.right() - kPad - metrics.horizontalAdvance(QStringLiteral("0")) * 2;
    if (legendWidth > 0) {
        // The legend shares the area's top and height, and the area ends one padding to its left.
        layout.Legend = QRectF(bounds.right() - kPad - legendWidth, top, legendWidth, areaHeight);
        right = layout.Legend.left() - kPad;
    }
    layout.Area = QRectF(left, top, std::max(kMinArea, right - left), areaHeight);
    // The ticks are computed in scaled units (range times XScale), the units their labels show.
    layout.XTicks = xTicks(range.XMin * axes.XScale, range.XMax * axes.XScale, layout.Area.width(),
                           metrics, style);
    if (withAxisTitles)
        layout.XTitle =
            QRectF(layout.Area.left(), layout.Area.bottom() + tickRow, layout.Area.width(), line);
    if (withYTitle)
        layout.YTitle = QRectF(bounds.left() + kPad, layout.Area.top(), line, areaHeight);
    return layout;
}

void PaintGrid(QPainter& painter, const TPlotLayout& layout, const TPlotMapping& mapping,
               const TPlotAxes& axes, const TPlotStyle& style)
{
    const QRectF& area = layout.Area;
    painter.save();
    painter.setPen(QPen(kGrid, 1));
    // On a raster device each line sits on one row or column of device
    // pixels without antialiasing: as sharp, and the engine fills it instead
    // of stroking it.
    const bool snap = style.Raster && style.PixelRatio > 0;
    // Antialiasing is turned off so each snapped one-pixel line covers exactly one row of device
    // pixels.
    if (snap)
        painter.setRenderHint(QPainter::Antialiasing, false);
    const auto place = [&](double pixel) {
        // Example at ratio 2: pixel 10.3 gives floor(20.6) = 20, plus 0.5 is 20.5, divided by 2 is
        // 10.25, the centre of a device pixel.
        return snap ? (std::floor(pixel * style.PixelRatio) + 0.5) / style.PixelRatio : pixel;
    };
    std::vector<QLineF> lines;
    for (double x : layout.XTicks.Values) {
        const double px = place(mapping.X(x / axes.XScale));
        lines.emplace_back(px, area.top(), px, area.bottom());
    }
    for (double y : layout.YTicks.Values) {
        const double py = place(mapping.Y(y));
        lines.emplace_back(area.left(), py, area.right(), py);
    }
    painter.drawLines(lines.data(), int(lines.size()));
    painter.restore();
}

void PaintAxes(QPainter& painter, const TPlotLayout& layout, const TPlotMapping& mapping,
               const TPlotAxes& axes, const TPlotStyle& style)
{
    const QRectF& area = layout.Area;
    const double line = QFontMetricsF(style.Font).height();
    painter.setPen(QPen(kFrame, 1));
    painter.setBrush(Qt::NoBrush);
    // No brush, so the frame does not cover what lies inside the area.
    painter.drawRect(area);
    painter.setFont(style.Font);
    for (double x : layout.XTicks.Values) {
        const double px = mapping.X(x / axes.XScale);
        painter.setPen(kFrame);
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + kTickLength));
        painter.setPen(kText);
        // A 200-pixel box centred on the tick centres the label under it.
        painter.drawText(QRectF(px - 100, area.bottom() + kTickLength + 1, 200, line),
                         Qt::AlignHCenter | Qt::AlignTop, label(x, layout.XTicks, style));
    }
    for (double y : layout.YTicks.Values) {
        const double py = mapping.Y(y);
        painter.setPen(kFrame);
        painter.drawLine(QPointF(area.left() - kTickLength, py), QPointF(area.left(), py));
        painter.setPen(kText);
        // The box runs from the bounds' left edge to 3 pixels before the tick, so labels sit
        // right-aligned against the ticks.
        painter.drawText(QRectF(layout.Bounds.left(), py - line / 2,
                                area.left() - kTickLength - 3 - layout.Bounds.left(), line),
                         Qt::AlignRight | Qt::AlignVCenter, label(y, layout.YTicks, style));
    }

    painter.setPen(kText);
    if (!layout.XTitle.isEmpty())
        painter.drawText(layout.XTitle, Qt::AlignHCenter | Qt::AlignTop, axes.XTitle);
    if (!layout.YTitle.isEmpty()) {
        painter.save();
        // The origin moves to the middle of the title's left edge, and the -90° turn makes the
        // text run upwards; the box is centred on the origin, with the area's height as its
        // length.
        painter.translate(layout.YTitle.left(), layout.YTitle.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-layout.YTitle.height() / 2, 0, layout.YTitle.height(), line),
                         Qt::AlignHCenter | Qt::AlignTop, axes.YTitle);
        painter.restore();
    }
    if (!layout.Title.isEmpty()) {
        painter.setFont(style.TitleFont);
        // The title is cut short with an ellipsis when it is wider than its row.
        painter.drawText(layout.Title, Qt::AlignHCenter | Qt::AlignVCenter,
                         QFontMetricsF(style.TitleFont)
                             .elidedText(axes.Title, Qt::ElideRight, layout.Title.width()));
    }
}

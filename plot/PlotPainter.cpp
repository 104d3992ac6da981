#include "plot/PlotPainter.h"

#include "platform/LocaleFormat.h"
#include "plot/PlotGaps.h"
#include "plot/PlotReduce.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPad = 6;
constexpr double kTickLength = 4;
constexpr double kSwatchWidth = 18;
// Ticks are kept at least this far apart, labels included.
constexpr double kTickGapX = 24;
constexpr double kTickSpacingY = 25;
constexpr double kMinArea = 20;
// Below this height the data comes before the title.
constexpr double kRoomyArea = 80;
constexpr double kLegendShare = 0.35;

const QColor kText(0x10, 0x10, 0x10);
const QColor kFrame(0x70, 0x70, 0x70);
const QColor kGrid(0xe4, 0xe4, 0xe4);
const QColor kLeftOut(0xc0, 0x10, 0x10);
constexpr double kLeftOutMark = 5;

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
TPlotTicks xTicks(const TPlotRange& range, double width, const QFontMetricsF& metrics,
                  const TPlotStyle& style)
{
    int count = std::max(2, int(width / 60));
    TPlotTicks ticks = NiceTicks(range.XMin, range.XMax, count);
    while (count > 1 && !ticks.Values.empty() &&
           (widestLabel(ticks, metrics, style) + kTickGapX) * double(ticks.Values.size()) > width) {
        --count;
        ticks = NiceTicks(range.XMin, range.XMax, count);
    }
    return ticks;
}

std::vector<TPlotSeries> legendEntries(const TPlotContent& content)
{
    std::vector<TPlotSeries> series = content.Series();
    if (series.size() < 2)
        series.clear();
    return series;
}

void drawSeries(QPainter& painter, const TPlotSeries& series, const TPlotMapping& mapping,
                const TPlotContent& content, const TPlotStyle& style)
{
    TPolylineReducer reducer(mapping.Area().adjusted(-2, -2, 2, 2), style.ColumnWidth);
    VisitPlotPoints(
        *series.Core, content.Metric,
        [&reducer, &mapping](QPointF point) { reducer.Add(mapping.ToPixel(point)); },
        [&reducer] { reducer.Gap(); });
    const std::vector<QPolygonF> lines = reducer.Take();
    QPen pen(series.Colour, style.LineWidth);
    QPolygonF dots;
    // A line wider than a device pixel is drawn segment by segment: the
    // raster engine outlines a whole wide polyline first, which takes a
    // hundred times longer on a noisy profile.
    const bool segments = style.Raster && style.LineWidth * style.PixelRatio > 1.01;
    pen.setCapStyle(segments ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    std::vector<QLineF> pieces;
    for (const QPolygonF& line : lines) {
        if (line.size() == 1) {
            dots.append(line.front());
        } else if (!segments) {
            painter.drawPolyline(line);
        } else {
            pieces.clear();
            for (qsizetype i = 1; i < line.size(); ++i)
                pieces.emplace_back(line[i - 1], line[i]);
            painter.drawLines(pieces.data(), int(pieces.size()));
        }
    }
    // A reading between two gaps is a dot: there is no line to draw it with.
    if (!dots.isEmpty()) {
        pen.setWidthF(3 * style.LineWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPoints(dots);
    }
}

void drawLegend(QPainter& painter, const TPlotLayout& layout,
                const std::vector<TPlotSeries>& entries, const TPlotStyle& style)
{
    if (entries.empty() || layout.Legend.isEmpty())
        return;
    const QFontMetricsF metrics(style.Font);
    const double row = metrics.height() + 2;
    const int fit = std::max(1, int((layout.Legend.height() - kPad) / row));
    const bool cut = int(entries.size()) > fit;
    const int shown = cut ? fit - 1 : int(entries.size());
    painter.setFont(style.Font);
    double y = layout.Legend.top() + kPad / 2;
    const double textLeft = layout.Legend.left() + kSwatchWidth + 4;
    const double textWidth = layout.Legend.right() - textLeft;
    for (int i = 0; i < shown; ++i) {
        const TPlotSeries& entry = entries[size_t(i)];
        // On a pixel's centre, so the swatch shows its colour unblended.
        const double middle = std::floor(y + row / 2) + 0.5;
        painter.setPen(QPen(entry.Colour, entry.Primary ? 2.0 : 1.5));
        painter.drawLine(QPointF(layout.Legend.left(), middle),
                         QPointF(layout.Legend.left() + kSwatchWidth, middle));
        painter.setPen(kText);
        painter.drawText(QRectF(textLeft, y, textWidth, row), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(entry.Label(), Qt::ElideRight, textWidth));
        y += row;
    }
    if (cut) {
        painter.setPen(kText);
        painter.drawText(QRectF(textLeft, y, textWidth, row), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("and %1 more").arg(int(entries.size()) - shown));
    }
}

// Readings left out of the range as glitches, where the shown range does
// not hold them: a mark at the edge they lie beyond, and a note saying so.
void drawLeftOut(QPainter& painter, const TPlotMapping& mapping,
                 const std::vector<QPointF>& leftOut, const TPlotStyle& style)
{
    const QRectF& area = mapping.Area();
    const TPlotRange& range = mapping.Range();
    std::vector<QPolygonF> marks;
    for (QPointF point : leftOut) {
        if (point.x() >= range.XMin && point.x() <= range.XMax && point.y() >= range.YMin &&
            point.y() <= range.YMax)
            continue;
        const QPointF at = mapping.ToPixel(point);
        const QPointF tip(std::clamp(at.x(), area.left(), area.right()),
                          std::clamp(at.y(), area.top(), area.bottom()));
        // A triangle pointing the way the reading lies.
        const double dx = at.x() < area.left() ? -1 : at.x() > area.right() ? 1 : 0;
        const double dy = at.y() < area.top() ? -1 : at.y() > area.bottom() ? 1 : 0;
        const QPointF back = tip - QPointF(dx, dy) * kLeftOutMark;
        const QPointF side(-dy * kLeftOutMark / 1.5, dx * kLeftOutMark / 1.5);
        marks.push_back(QPolygonF({tip, back + side, back - side}));
    }
    if (marks.empty())
        return;
    painter.save();
    painter.setFont(style.Font);
    const QFontMetricsF metrics(style.Font);
    const QString note =
        metrics.elidedText(LeftOutNote(int(marks.size())), Qt::ElideRight, area.width() - 12);
    // On a light box, so that it stays legible over the lines; the marks go
    // over it.
    const double width = metrics.horizontalAdvance(note) + 6;
    const QRectF box(area.right() - 3 - width, area.top() + 2, width, metrics.height() + 2);
    painter.fillRect(box, QColor(255, 255, 255, 225));
    painter.setPen(kLeftOut);
    painter.drawText(box, Qt::AlignCenter, note);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLeftOut);
    for (const QPolygonF& mark : marks)
        painter.drawPolygon(mark);
    painter.restore();
}

} // namespace

QString LeftOutNote(int count)
{
    return count == 1
               ? QStringLiteral(
                     "1 reading far outside the rest is off the scale, marked at the edge")
               : QStringLiteral(
                     "%1 readings far outside the rest are off the scale, marked at the edge")
                     .arg(count);
}

TPlotStyle TPlotStyle::Default()
{
    TPlotStyle style;
    // Pixel sizes: the same picture on screens, in images and in documents.
    style.Font = QGuiApplication::font();
    style.Font.setPixelSize(11);
    style.TitleFont = style.Font;
    style.TitleFont.setPixelSize(13);
    style.TitleFont.setBold(true);
    style.DecimalSeparator = UserDecimalSeparator();
    return style;
}

QString EmptyPlotText()
{
    return QStringLiteral("Click a core in the Cores list to plot it; tick cores to compare them.\n"
                          "Wheel: zoom. Drag: zoom into a box. Right drag or Shift and drag: "
                          "move. Double click: the whole core.");
}

TPlotLayout LayoutPlot(const TPlotContent& content, const TPlotRange& range, const QRectF& bounds,
                       const TPlotStyle& style)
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
    const double chrome = 2 * kPad + tickRow;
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
    const bool withYTitle =
        withAxisTitles && areaHeight >= metrics.horizontalAdvance(TPlotContent::YTitle());
    const double left = bounds.left() + kPad + (withYTitle ? line + kPad : 0) +
                        widestLabel(layout.YTicks, metrics, style) + kTickLength + 3;

    double right = bounds.right() - kPad - metrics.horizontalAdvance(QStringLiteral("0")) * 2;
    const std::vector<TPlotSeries> entries = legendEntries(content);
    if (!entries.empty()) {
        double widest = 0;
        for (const TPlotSeries& entry : entries)
            widest = std::max(widest, metrics.horizontalAdvance(entry.Label()));
        const double width =
            std::min(kSwatchWidth + 4 + widest + kPad, bounds.width() * kLegendShare);
        layout.Legend = QRectF(bounds.right() - kPad - width, top, width, areaHeight);
        right = layout.Legend.left() - kPad;
    }
    layout.Area = QRectF(left, top, std::max(kMinArea, right - left), areaHeight);
    layout.XTicks = xTicks(range, layout.Area.width(), metrics, style);
    if (withAxisTitles)
        layout.XTitle =
            QRectF(layout.Area.left(), layout.Area.bottom() + tickRow, layout.Area.width(), line);
    if (withYTitle)
        layout.YTitle = QRectF(bounds.left() + kPad, layout.Area.top(), line, areaHeight);
    // Without a core there is nothing to measure.
    if (content.Series().empty())
        layout.XTicks = layout.YTicks = TPlotTicks();
    return layout;
}

TPlotMarks TPlotMarks::Of(const TPlotContent& content)
{
    return Of(content, content.Bounds());
}

TPlotMarks TPlotMarks::Of(const TPlotContent& content, const TPlotBounds& bounds)
{
    TPlotMarks marks;
    const std::vector<TPlotSeries> series = content.Series();
    if (!series.empty() && series.front().Primary)
        marks.Gaps = PlotGaps(*series.front().Core, content.Metric);
    marks.LeftOut = bounds.LeftOut;
    return marks;
}

void PaintPlot(QPainter& painter, const TPlotLayout& layout, const TPlotContent& content,
               const TPlotRange& range, const TPlotStyle& style)
{
    PaintPlot(painter, layout, content, range, style, TPlotMarks::Of(content));
}

void PaintPlot(QPainter& painter, const TPlotLayout& layout, const TPlotContent& content,
               const TPlotRange& range, const TPlotStyle& style, const TPlotMarks& marks)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, style.Antialiased);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(layout.Bounds, Qt::white);

    const QRectF& area = layout.Area;
    const TPlotMapping mapping(range, area);
    const QFontMetricsF metrics(style.Font);
    const double line = metrics.height();

    // Grid first, so the lines of the data lie over it.
    painter.setPen(QPen(kGrid, 1));
    for (double x : layout.XTicks.Values)
        painter.drawLine(QPointF(mapping.X(x), area.top()), QPointF(mapping.X(x), area.bottom()));
    for (double y : layout.YTicks.Values)
        painter.drawLine(QPointF(area.left(), mapping.Y(y)), QPointF(area.right(), mapping.Y(y)));

    const std::vector<TPlotSeries> series = content.Series();
    painter.save();
    painter.setClipRect(area);
    // The primary core's missing readings, under its line.
    PaintGaps(painter, mapping, marks.Gaps);
    // Overlays under the primary core; each series in its own colour.
    for (auto it = series.rbegin(); it != series.rend(); ++it)
        drawSeries(painter, *it, mapping, content, style);
    drawLeftOut(painter, mapping, marks.LeftOut, style);
    painter.restore();

    painter.setPen(QPen(kFrame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    painter.setFont(style.Font);
    for (double x : layout.XTicks.Values) {
        const double px = mapping.X(x);
        painter.setPen(kFrame);
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + kTickLength));
        painter.setPen(kText);
        painter.drawText(QRectF(px - 100, area.bottom() + kTickLength + 1, 200, line),
                         Qt::AlignHCenter | Qt::AlignTop, label(x, layout.XTicks, style));
    }
    for (double y : layout.YTicks.Values) {
        const double py = mapping.Y(y);
        painter.setPen(kFrame);
        painter.drawLine(QPointF(area.left() - kTickLength, py), QPointF(area.left(), py));
        painter.setPen(kText);
        painter.drawText(QRectF(layout.Bounds.left(), py - line / 2,
                                area.left() - kTickLength - 3 - layout.Bounds.left(), line),
                         Qt::AlignRight | Qt::AlignVCenter, label(y, layout.YTicks, style));
    }

    painter.setPen(kText);
    if (!layout.XTitle.isEmpty())
        painter.drawText(layout.XTitle, Qt::AlignHCenter | Qt::AlignTop, content.XTitle());
    if (!layout.YTitle.isEmpty()) {
        painter.save();
        painter.translate(layout.YTitle.left(), layout.YTitle.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-layout.YTitle.height() / 2, 0, layout.YTitle.height(), line),
                         Qt::AlignHCenter | Qt::AlignTop, TPlotContent::YTitle());
        painter.restore();
    }
    if (!layout.Title.isEmpty()) {
        painter.setFont(style.TitleFont);
        painter.drawText(layout.Title, Qt::AlignHCenter | Qt::AlignVCenter,
                         QFontMetricsF(style.TitleFont)
                             .elidedText(content.Title(), Qt::ElideRight, layout.Title.width()));
    }
    if (series.empty()) {
        // As much of the hint as the area holds.
        painter.setFont(style.Font);
        painter.setPen(kFrame);
        const QRectF hint = area.adjusted(kPad, 2, -kPad, -2);
        if (hint.height() >= 3 * line)
            painter.drawText(hint, Qt::AlignCenter | Qt::TextWordWrap, EmptyPlotText());
        else
            painter.drawText(hint, Qt::AlignCenter,
                             metrics.elidedText(EmptyPlotText().section(u'\n', 0, 0),
                                                Qt::ElideRight, hint.width()));
    }
    drawLegend(painter, layout, legendEntries(content), style);
    painter.restore();
}

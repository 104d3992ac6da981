/*
 * Lays out and paints a plot of one or more core series. LayoutPlot sizes a legend from the series
 * labels and passes the remaining room to LayoutAxes. PaintPlot then draws, in order, the white
 * background, the grid, the primary core's gaps, the series, the left-out marks, the axes, a hint
 * when no core is shown, and the legend. TPlotMarks gathers the gaps and left-out readings, so a
 * caller can compute them once and pass them to the second PaintPlot overload. drawSeries sends
 * each series through a TPolylineReducer and draws the clipped lines it returns.
 */
#include "plot/PlotPainter.h"

#include "plot/PlotAxes.h"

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
constexpr double kSwatchWidth = 18;
// The legend takes at most this share of the picture's width, however long its labels are.
constexpr double kLegendShare = 0.35;

const QColor kText(0x10, 0x10, 0x10);
const QColor kFrame(0x70, 0x70, 0x70);
const QColor kLeftOut(0xc0, 0x10, 0x10);
// Distance in pixels from a left-out mark's tip to its base.
constexpr double kLeftOutMark = 5;

// A legend exists only for two or more series. With one series the list is empty, which both
// LayoutPlot and drawLegend treat as no legend.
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
    // The reducer clips two pixels outside the area, so a line's ends reach just past the edge;
    // the painter's clip rectangle set in PaintPlot trims the rest.
    TPolylineReducer reducer(mapping.Area().adjusted(-2, -2, 2, 2), style.ColumnWidth);
    // The first callback maps each data point to pixels and adds it to the reducer; the second
    // ends the current line where the readings break.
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
    // Square caps make consecutive segments overlap at their shared ends, so a line drawn in
    // pieces shows no notches. For example, LineWidth 1 at PixelRatio 2 gives 2 device pixels, so
    // the line is drawn as segments.
    pen.setCapStyle(segments ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    std::vector<QLineF> pieces;
    for (const QPolygonF& line : lines) {
        // One-point lines are collected so that all of them are drawn together in one call with a
        // wider pen.
        if (line.size() == 1) {
            dots.append(line.front());
        } else if (!segments) {
            painter.drawPolyline(line);
        } else {
            // The vector is cleared rather than rebuilt, so its storage is reused from line to
            // line.
            pieces.clear();
            for (qsizetype i = 1; i < line.size(); ++i)
                pieces.emplace_back(line[i - 1], line[i]);
            painter.drawLines(pieces.data(), int(pieces.size()));
        }
    }
    // A reading between two gaps is a dot: there is no line to draw it with.
    if (!dots.isEmpty()) {
        // Three times the line width with round caps turns each point into a visible disc; 1-unit
        // lines give 3-unit dots.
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
    // The number of rows that fit, never less than one. For example, a 100-pixel legend with
    // 15-pixel rows fits int(94 / 15) = 6.
    const int fit = std::max(1, int((layout.Legend.height() - kPad) / row));
    const bool cut = int(entries.size()) > fit;
    // When the entries overflow, the last row carries the note instead. With 6 rows and 9 entries,
    // 5 entries are shown and the note says "and 4 more".
    const int shown = cut ? fit - 1 : int(entries.size());
    painter.setFont(style.Font);
    double y = layout.Legend.top() + kPad / 2;
    const double textLeft = layout.Legend.left() + kSwatchWidth + 4;
    const double textWidth = layout.Legend.right() - textLeft;
    for (int i = 0; i < shown; ++i) {
        const TPlotSeries& entry = entries[size_t(i)];
        // On a pixel's centre, so the swatch shows its colour unblended.
        const double middle = std::floor(y + row / 2) + 0.5;
        // The primary series gets a thicker swatch than the overlays.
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
        // The tip sits on the area's edge nearest the reading; a reading beyond a corner clamps to
        // that corner.
        const QPointF tip(std::clamp(at.x(), area.left(), area.right()),
                          std::clamp(at.y(), area.top(), area.bottom()));
        // A triangle pointing the way the reading lies.
        const double dx = at.x() < area.left() ? -1 : at.x() > area.right() ? 1 : 0;
        const double dy = at.y() < area.top() ? -1 : at.y() > area.bottom() ? 1 : 0;
        // The base lies back inside the area from the tip, and side is perpendicular to the
        // pointing direction. An axis-aligned mark is therefore 5 pixels long with a base 2 × 5 /
        // 1.5 ≈ 6.7 pixels wide.
        const QPointF back = tip - QPointF(dx, dy) * kLeftOutMark;
        const QPointF side(-dy * kLeftOutMark / 1.5, dx * kLeftOutMark / 1.5);
        marks.push_back(QPolygonF({tip, back + side, back - side}));
    }
    if (marks.empty())
        return;
    // Saved because the font, pen and brush all change below.
    painter.save();
    painter.setFont(style.Font);
    const QFontMetricsF metrics(style.Font);
    const QString note =
        metrics.elidedText(LeftOutNote(int(marks.size())), Qt::ElideRight, area.width() - 12);
    // On a light box, so that it stays legible over the lines; the marks go
    // over it.
    const double width = metrics.horizontalAdvance(note) + 6;
    // The box sits in the area's top-right corner, 3 pixels in and 2 pixels down.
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
    // A count of exactly one takes the singular wording; any other count, zero included, takes the
    // plural with the number.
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
    // Only the text before the line break is shown when the area is too short for the whole hint.
    return QStringLiteral("Click a core in the Cores list to plot it; tick cores to compare them.\n"
                          "Wheel: zoom. Drag: zoom into a box. Right drag or Shift and drag: "
                          "move. Double click: the whole core.");
}

namespace {

TPlotAxes AxesOf(const TPlotContent& content)
{
    return {content.Title(), content.XTitle(), TPlotContent::YTitle()};
}

} // namespace

TPlotLayout LayoutPlot(const TPlotContent& content, const TPlotRange& range, const QRectF& bounds,
                       const TPlotStyle& style)
{
    // Stays zero when there is no legend.
    double legendWidth = 0;
    const std::vector<TPlotSeries> entries = legendEntries(content);
    if (!entries.empty()) {
        const QFontMetricsF metrics(style.Font);
        double widest = 0;
        for (const TPlotSeries& entry : entries)
            widest = std::max(widest, metrics.horizontalAdvance(entry.Label()));
        // Swatch, 4-pixel gap, widest label and padding, capped at 35% of the width. A 600-pixel
        // plot gets a legend at most 210 pixels wide; longer labels are elided when drawn.
        legendWidth = std::min(kSwatchWidth + 4 + widest + kPad, bounds.width() * kLegendShare);
    }
    TPlotLayout layout = LayoutAxes(AxesOf(content), range, bounds, style, legendWidth);
    // Without a core there is nothing to measure.
    if (content.Series().empty())
        layout.XTicks = layout.YTicks = TPlotTicks();
    return layout;
}

TPlotMarks TPlotMarks::Of(const TPlotContent& content)
{
    return Of(content, content.Bounds());
}

// Gaps are found only when the first series is primary. The left-out readings come from the bounds
// passed in, which the one-argument overload takes from the content itself.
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
    // One mapping serves the grid, the series, the marks and the axes, so all of them agree on the
    // scale.
    const TPlotMapping mapping(range, area);
    const QFontMetricsF metrics(style.Font);
    const double line = metrics.height();

    const TPlotAxes axes = AxesOf(content);
    // Grid first, so the lines of the data lie over it.
    PaintGrid(painter, layout, mapping, axes, style);

    const std::vector<TPlotSeries> series = content.Series();
    // An inner save, so the clip to the data area is lifted again before the axes and the legend,
    // which lie outside it.
    painter.save();
    painter.setClipRect(area);
    // The primary core's missing readings, under its line.
    PaintGaps(painter, mapping, marks.Gaps);
    // Overlays under the primary core; each series in its own colour.
    for (auto it = series.rbegin(); it != series.rend(); ++it)
        drawSeries(painter, *it, mapping, content, style);
    // Drawn after the series, so the marks and their note lie over the lines.
    drawLeftOut(painter, mapping, marks.LeftOut, style);
    painter.restore();

    PaintAxes(painter, layout, mapping, axes, style);
    if (series.empty()) {
        // As much of the hint as the area holds.
        painter.setFont(style.Font);
        painter.setPen(kFrame);
        const QRectF hint = area.adjusted(kPad, 2, -kPad, -2);
        // The full word-wrapped hint is used when three text lines fit; otherwise only its first
        // line is drawn, elided to the width.
        if (hint.height() >= 3 * line)
            painter.drawText(hint, Qt::AlignCenter | Qt::TextWordWrap, EmptyPlotText());
        else
            painter.drawText(hint, Qt::AlignCenter,
                             metrics.elidedText(EmptyPlotText().section(u'\n', 0, 0),
                                                Qt::ElideRight, hint.width()));
    }
    // The legend comes last, so nothing is painted over it.
    drawLegend(painter, layout, legendEntries(content), style);
    painter.restore();
}

#include "plot/RecordPlot.h"

#include "model/ECMPoint.h"
#include "plot/PlotAxes.h"
#include "plot/PlotBands.h"
#include "plot/PlotReduce.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kCurrentMargin = 0.05;
// A peak's band is never thinner than this on the screen.
constexpr double kMinBandWidth = 2;
constexpr double kMarkSize = 4;

const QColor kLine(0x20, 0x20, 0x20);
const QColor kBackground(0x56, 0xb4, 0xe9);
const QColor kPeakBand(0xd5, 0x5e, 0x00, 0x40);
const QColor kPeakMark(0xd5, 0x5e, 0x00);

TPlotAxes axesOf(const TRecordPlotContent& content)
{
    return {content.Title(), content.XTitle(), TRecordPlotContent::YTitle(), content.DepthScale()};
}

// The steps that can reach into the range, one more on each side so that
// the line leaves the area at its edge.
std::pair<size_t, size_t> visibleSteps(const TBoreholeRecord& record, const TPlotRange& range)
{
    const double first = std::floor(range.XMin / record.Step) - double(record.FirstStep) - 1;
    const double last = std::ceil(range.XMax / record.Step) - double(record.FirstStep) + 1;
    const double count = double(record.StepCount());
    const size_t from = size_t(std::clamp(first, 0.0, count));
    const size_t to = size_t(std::clamp(last + 1, 0.0, count));
    return {from, std::max(from, to)};
}

// One series per step through the reducer; NaN breaks the line. A zoomed-out
// record has dozens of steps to a pixel column: only the first, the lowest,
// the highest and the last of each column reach the reducer, which keeps no
// other point of a column either.
std::vector<QPolygonF> reducedLines(const TBoreholeRecord& record, const TPlotMapping& mapping,
                                    const TPlotStyle& style, std::pair<size_t, size_t> steps,
                                    const std::vector<double>& values)
{
    TPolylineReducer reducer(mapping.Area().adjusted(-2, -2, 2, 2), style.ColumnWidth);
    const double* value = values.data();
    const auto add = [&](size_t s) {
        reducer.Add(mapping.ToPixel(QPointF(record.StepCentre(s), value[s])));
    };
    const auto columnOf = [&](size_t s) { return reducer.Column(mapping.X(record.StepCentre(s))); };
    // The first step after `s` in another pixel column. Steps are evenly
    // spaced, so a guess from the spacing is one or two steps off at most;
    // the guess is then moved to the exact edge, so that a column holds the
    // same steps as when every step's column is worked out on its own.
    const auto columnEnd = [&](size_t s) {
        const size_t end = steps.second;
        const int64_t column = columnOf(s);
        if (s + 1 >= end)
            return end;
        const double x = mapping.X(record.StepCentre(s));
        const double perStep = mapping.X(record.StepCentre(s + 1)) - x;
        size_t guess = s + 1;
        if (perStep > 0) {
            const double edge = double(column + 1) * style.ColumnWidth;
            const double ahead = std::ceil((edge - x) / perStep);
            if (ahead > 1)
                guess = s + size_t(std::min(ahead, double(end - s)));
        }
        guess = std::min(guess, end);
        while (guess > s + 1 && columnOf(guess - 1) != column)
            --guess;
        while (guess < end && columnOf(guess) == column)
            ++guess;
        return guess;
    };
    size_t s = steps.first;
    while (s < steps.second) {
        if (std::isnan(value[s])) {
            reducer.Gap();
            ++s;
            continue;
        }
        // One column's run of steps, up to its end or the next gap.
        const size_t end = columnEnd(s);
        const size_t first = s;
        size_t low = s, high = s, last = s;
        double lowValue = value[s], highValue = value[s];
        for (++s; s < end; ++s) {
            const double y = value[s];
            if (std::isnan(y))
                break;
            if (y > lowValue) {
                low = s;
                lowValue = y;
            }
            if (y < highValue) {
                high = s;
                highValue = y;
            }
            last = s;
        }
        // The extremes in the order they came, each step once.
        const size_t inner[2] = {std::min(low, high), std::max(low, high)};
        add(first);
        if (inner[0] != first && inner[0] != last)
            add(inner[0]);
        if (inner[1] != inner[0] && inner[1] != first && inner[1] != last)
            add(inner[1]);
        if (last != first)
            add(last);
    }
    return reducer.Take();
}

void drawLines(QPainter& painter, const std::vector<QPolygonF>& lines, const QPen& pen,
               const TPlotStyle& style)
{
    QPen linePen = pen;
    // As for a core: segments when the line is wider than a device pixel.
    const bool segments = style.Raster && pen.widthF() * style.PixelRatio > 1.01;
    linePen.setCapStyle(segments ? Qt::SquareCap : Qt::RoundCap);
    linePen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(linePen);
    QPolygonF dots;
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
    if (!dots.isEmpty()) {
        linePen.setWidthF(3 * pen.widthF());
        linePen.setCapStyle(Qt::RoundCap);
        painter.setPen(linePen);
        painter.drawPoints(dots);
    }
}

void drawPeaks(QPainter& painter, const TRecordPlotContent& content, const TPlotMapping& mapping,
               const TPlotStyle& style)
{
    const QRectF& area = mapping.Area();
    const TPlotRange& range = mapping.Range();
    const std::vector<TRecordPeak>& peaks = content.Peaks->Peaks;
    auto first = std::lower_bound(peaks.begin(), peaks.end(), range.XMin,
                                  [](const TRecordPeak& p, double x) { return p.Bottom < x; });
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPeakBand);
    TPlotBands bands(painter);
    QPolygonF marks;
    for (auto it = first; it != peaks.end() && it->Top <= range.XMax; ++it) {
        double left = mapping.X(it->Top);
        double right = mapping.X(it->Bottom);
        if (right - left < kMinBandWidth) {
            const double middle = (left + right) / 2;
            left = middle - kMinBandWidth / 2;
            right = middle + kMinBandWidth / 2;
        }
        if (style.Raster) {
            // Whole device pixels: an antialiased band costs more than the line.
            const double ratio = style.PixelRatio;
            left = std::floor(left * ratio) / ratio;
            right = std::ceil(right * ratio) / ratio;
        }
        bands.Add(left, right, area);
        const QPointF tip(mapping.X(it->MaxDepth),
                          std::max(area.top() + kMarkSize * 2, mapping.Y(it->MaxCurrent)) - 3);
        marks << tip << tip + QPointF(-kMarkSize, -2 * kMarkSize)
              << tip + QPointF(kMarkSize, -2 * kMarkSize);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, !style.Raster && style.Antialiased);
    bands.Fill(painter);
    painter.restore();
    painter.setBrush(kPeakMark);
    for (qsizetype i = 0; i + 2 < marks.size(); i += 3)
        painter.drawConvexPolygon(marks.constData() + i, 3);
    painter.setBrush(Qt::NoBrush);
}

} // namespace

QString TRecordPlotContent::Title() const
{
    if (Record == nullptr || Record->StepCount() == 0)
        return QStringLiteral("Borehole record");
    QString title = QStringLiteral("Borehole record: %1 cores, %2 to %3 %4")
                        .arg(Record->Placed.size())
                        .arg(Record->StepTop(0) * DepthScale(), 0, 'f', 2)
                        .arg(Record->StepTop(Record->StepCount()) * DepthScale(), 0, 'f', 2)
                        .arg(Metric ? QStringLiteral("m") : QStringLiteral("ft"));
    if (Peaks != nullptr)
        title += QStringLiteral(", %1 peaks").arg(Peaks->Peaks.size());
    return title;
}

QString TRecordPlotContent::XTitle() const
{
    return Metric ? QStringLiteral("Depth (m)") : QStringLiteral("Depth (ft)");
}

double TRecordPlotContent::DepthScale() const
{
    return Metric ? 1.0 : kFeetPerMetre;
}

QString TRecordPlotContent::YTitle()
{
    return QStringLiteral("Current (\u00B5A)");
}

std::optional<TPlotRange> TRecordPlotContent::FullRange() const
{
    if (Record == nullptr)
        return std::nullopt;
    std::optional<TPlotRange> range;
    for (size_t s = 0; s < Record->StepCount(); ++s) {
        if (Record->IsGap(s))
            continue;
        const double current = Record->Current[s];
        if (!range) {
            range = TPlotRange{Record->StepTop(0), Record->StepTop(Record->StepCount()), current,
                               current};
            continue;
        }
        range->YMin = std::min(range->YMin, current);
        range->YMax = std::max(range->YMax, current);
    }
    if (!range)
        return range;
    const double margin = range->Height() * kCurrentMargin;
    range->YMin -= margin;
    range->YMax += margin;
    return range->Limited();
}

TPlotLayout LayoutRecordPlot(const TRecordPlotContent& content, const TPlotRange& range,
                             const QRectF& bounds, const TPlotStyle& style)
{
    TPlotLayout layout = LayoutAxes(axesOf(content), range, bounds, style);
    if (content.Record == nullptr || content.Record->StepCount() == 0)
        layout.XTicks = layout.YTicks = TPlotTicks();
    return layout;
}

void PaintRecordPlot(QPainter& painter, const TPlotLayout& layout,
                     const TRecordPlotContent& content, const TPlotRange& range,
                     const TPlotStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, style.Antialiased);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(layout.Bounds, Qt::white);
    const QRectF& area = layout.Area;
    const TPlotMapping mapping(range, area);
    const TPlotAxes axes = axesOf(content);
    PaintGrid(painter, layout, mapping, axes, style);

    if (content.Record != nullptr && content.Record->StepCount() > 0) {
        const TBoreholeRecord& record = *content.Record;
        const auto steps = visibleSteps(record, mapping.Range());
        painter.save();
        painter.setClipRect(area);
        // Steps packed several to a pixel column draw a band of vertical
        // strokes, which antialiasing does not change but makes slow.
        const double columns = area.width() * style.PixelRatio / style.ColumnWidth;
        if (style.Raster && double(steps.second - steps.first) >= 2 * columns)
            painter.setRenderHint(QPainter::Antialiasing, false);
        if (content.Peaks != nullptr) {
            drawPeaks(painter, content, mapping, style);
            drawLines(painter,
                      reducedLines(record, mapping, style, steps, content.Peaks->Background),
                      QPen(kBackground, style.LineWidth), style);
        }
        drawLines(painter,
                  reducedLines(record, mapping, style, steps, record.Current),
                  QPen(kLine, style.LineWidth), style);
        painter.restore();
    }

    PaintAxes(painter, layout, mapping, axes, style);
    painter.restore();
}

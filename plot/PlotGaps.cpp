/*
 * Finds and shows the stretches of a profile whose readings are missing. TGapFinder is fed one
 * reading at a time. It keeps the open run of missing readings and the last drawn position, and it
 * closes the run into a TPlotGap at the next drawn reading or in Take. PaintGaps turns the gaps
 * into bands and axis marks at least kMinGapPixels wide, and GapText and GapListText describe them
 * with the points counted from 1.
 */
#include "plot/PlotGaps.h"

#include "model/ECMCore.h"
#include "model/ECMPoint.h"
#include "plot/PlotBands.h"
#include "plot/PlotContent.h"

#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

const QColor kGapBand(0xf0, 0x90, 0x20, 70);
const QColor kGapMark(0xd0, 0x50, 0x00);
// Height of the mark on the position axis.
constexpr double kMarkHeight = 5;

} // namespace

void TGapFinder::Add(std::optional<double> position, bool drawn)
{
    if (drawn) {
        // A drawn reading closes an open run, and its own position becomes the run's end.
        if (m_inGap)
            Close(position);
        m_lastDrawn = position;
        m_anyDrawn = true;
    } else {
        if (!m_inGap) {
            m_inGap = true;
            m_first = m_index;
            m_low.reset();
            m_high.reset();
        }
        // A missing reading without a position still counts in the run but does not widen its low
        // and high.
        if (position) {
            m_low = std::min(m_low.value_or(*position), *position);
            m_high = std::max(m_high.value_or(*position), *position);
        }
    }
    ++m_index;
}

void TGapFinder::Close(std::optional<double> next)
{
    m_inGap = false;
    // Between the drawn neighbours: exactly where the line is broken.
    std::optional<double> from = m_lastDrawn ? m_lastDrawn : m_low;
    std::optional<double> to = next ? next : m_high;
    if (!from)
        from = to;
    if (!to)
        to = from;
    // A run with no position of its own and no drawn neighbour gives no gap.
    if (!from)
        return;
    m_gaps.push_back({std::min(*from, *to), std::max(*from, *to), m_first, m_index - m_first});
}

std::vector<TPlotGap> TGapFinder::Take()
{
    if (m_inGap)
        Close(std::nullopt);
    std::vector<TPlotGap> gaps;
    if (m_anyDrawn)
        gaps = std::move(m_gaps);
    *this = TGapFinder();
    return gaps;
}

std::vector<TPlotGap> PlotGaps(const TECMCore& core, bool metric)
{
    TGapFinder finder;
    for (const auto& [key, point] : core.GetPoints()) {
        const bool hasPosition = !IsNoValue(point.GetPosition());
        const std::optional<double> position =
            hasPosition ? std::optional<double>(PlotPosition(point.GetPosition(), metric))
                        : std::nullopt;
        // A point is drawn only when it has both a position and a current; a point without a
        // position joins a run but adds no position to it.
        finder.Add(position, hasPosition && !IsNoValue(point.GetCurrent()));
    }
    return finder.Take();
}

std::pair<double, double> GapPixels(const TPlotGap& gap, const TPlotMapping& mapping)
{
    double left = mapping.X(gap.From);
    double right = mapping.X(gap.To);
    // Example: a gap from 100.4 to 100.4 pixels widens to 98.9 to 101.9 and snaps to 98 to 102.
    if (right - left < kMinGapPixels) {
        const double middle = (left + right) / 2;
        left = middle - kMinGapPixels / 2;
        right = middle + kMinGapPixels / 2;
    }
    // On whole pixels, so that a narrow mark is solid and not blurred away.
    left = std::floor(left);
    return {left, std::max(left + kMinGapPixels, std::ceil(right))};
}

void PaintGaps(QPainter& painter, const TPlotMapping& mapping, const std::vector<TPlotGap>& gaps)
{
    const QRectF& area = mapping.Area();
    TPlotBands bands(painter);
    std::vector<QRectF> marks;
    for (const TPlotGap& gap : gaps) {
        const auto [left, right] = GapPixels(gap, mapping);
        if (right < area.left() || left > area.right())
            continue;
        bands.Add(left, right, area);
        marks.emplace_back(QPointF(left, area.bottom() - kMarkHeight),
                           QPointF(right, area.bottom()));
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    // TPlotBands::Fill paints with the painter's brush, so the band colour is set first; save and
    // restore keep the caller's pen and brush.
    painter.setBrush(kGapBand);
    bands.Fill(painter);
    painter.setBrush(kGapMark);
    painter.drawRects(marks.data(), int(marks.size()));
    painter.restore();
}

namespace {

QString whereText(const TPlotGap& gap, const QString& unit, QChar separator)
{
    const QString from = FormatFixed(gap.From, 3, separator);
    // When From equals To, only one position is shown.
    if (gap.From == gap.To)
        return QStringLiteral("at %1 %2").arg(from, unit);
    return QStringLiteral("%1 to %2 %3").arg(from, FormatFixed(gap.To, 3, separator), unit);
}

QString pointsText(const TPlotGap& gap)
{
    // FirstIndex counts from 0: FirstIndex 41 with Count 19 reads "points 42 to 60".
    if (gap.Count == 1)
        return QStringLiteral("point %1").arg(gap.FirstIndex + 1);
    return QStringLiteral("points %1 to %2")
        .arg(gap.FirstIndex + 1)
        .arg(gap.FirstIndex + gap.Count);
}

} // namespace

QString GapText(const TPlotGap& gap, const QString& unit, QChar separator)
{
    return QStringLiteral("%1 %2 a reading, %3")
        .arg(pointsText(gap), gap.Count == 1 ? QStringLiteral("misses") : QStringLiteral("miss"),
             whereText(gap, unit, separator));
}

QString GapListText(const std::vector<TPlotGap>& gaps, const QString& unit, QChar separator,
                    int most)
{
    if (gaps.empty())
        return QString();
    QStringList listed;
    // Gaps are listed in the order given. With 6 gaps and most 4, the text ends with " and 2
    // more".
    for (size_t i = 0; i < gaps.size() && int(i) < most; ++i)
        listed.append(QStringLiteral("%1 (%2)").arg(pointsText(gaps[i]),
                                                    whereText(gaps[i], unit, separator)));
    QString text = QStringLiteral("Missing readings: ") + listed.join(QStringLiteral(", "));
    if (int(gaps.size()) > most)
        text += QStringLiteral(" and %1 more").arg(int(gaps.size()) - most);
    return text;
}

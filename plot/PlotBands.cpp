#include "plot/PlotBands.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Qt's raster engine hands a fill of more than 95 rows to its thread pool
// and waits for it, which costs more than the fill itself; strips of fewer
// rows are filled on the painting thread.
constexpr double kStripRows = 64;

} // namespace

TPlotBands::TPlotBands(const QPainter& painter)
    : m_raster(painter.paintEngine() != nullptr &&
               painter.paintEngine()->type() == QPaintEngine::Raster),
      m_ratio(painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0)
{
}

void TPlotBands::Add(double left, double right, const QRectF& area)
{
    if (!m_raster) {
        m_rects.emplace_back(QPointF(left, area.top()), QPointF(right, area.bottom()));
        return;
    }
    // Whole device rows, so that the strips meet without a seam.
    const double first = std::round(area.top() * m_ratio);
    const double last = std::round(area.bottom() * m_ratio);
    for (double row = first; row < last; row += kStripRows)
        m_rects.emplace_back(QPointF(left, row / m_ratio),
                             QPointF(right, std::min(row + kStripRows, last) / m_ratio));
}

void TPlotBands::Fill(QPainter& painter) const
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.drawRects(m_rects.data(), int(m_rects.size()));
    painter.restore();
}

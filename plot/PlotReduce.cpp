/*
 * Reduces a stream of pixel points column by column and clips the result to a rectangle. Add
 * collects a column's first, lowest, highest and last points, and FlushColumn emits them through
 * MoveTo and LineTo once the column changes. LineTo clips each segment with Clip before appending
 * it to the current polyline, and FlushLine moves a finished polyline into m_lines. Gap and Take
 * flush both levels and lift the pen; Take then hands over the lines.
 */
#include "plot/PlotReduce.h"

#include <algorithm>
#include <cmath>

// The width is floored at 1e-3, so Column never divides by zero.
TPolylineReducer::TPolylineReducer(const QRectF& clip, double columnWidth)
    : m_clip(clip), m_columnWidth(std::max(columnWidth, 1e-3)),
      m_firstColumn(int64_t(std::floor(clip.left() / m_columnWidth))),
      m_lastColumn(int64_t(std::floor(clip.right() / m_columnWidth)))
{
}

int64_t TPolylineReducer::Column(double x) const
{
    // Columns are the device's own pixels; everything left or right of the
    // rectangle shares one column on its side.
    const double column = std::floor(x / m_columnWidth);
    // Written as a negated >=, so a NaN x also falls into the left outer column.
    if (!(column >= double(m_firstColumn)))
        return m_firstColumn - 1;
    if (column > double(m_lastColumn))
        return m_lastColumn + 1;
    return int64_t(column);
}

void TPolylineReducer::Add(QPointF pixel)
{
    const int64_t column = Column(pixel.x());
    // Within the same column only the extremes, the last point and the count change.
    if (m_inColumn && column == m_column) {
        if (pixel.y() < m_low.y()) {
            m_low = pixel;
            // m_lowFirst records which extreme was updated last, since that one comes second when
            // the column is emitted.
            m_lowFirst = false;
        }
        if (pixel.y() > m_high.y()) {
            m_high = pixel;
            m_lowFirst = true;
        }
        m_last = pixel;
        ++m_count;
        return;
    }
    FlushColumn();
    m_inColumn = true;
    m_column = column;
    m_first = m_low = m_high = m_last = pixel;
    m_lowFirst = true;
    m_count = 1;
}

void TPolylineReducer::FlushColumn()
{
    if (!m_inColumn)
        return;
    m_inColumn = false;
    // The column's first point continues the previous column's line, unless a gap or the start
    // lifted the pen.
    if (m_penDown)
        LineTo(m_first);
    else
        MoveTo(m_first);
    m_penDown = true;
    if (m_count == 1)
        return;
    // Lowest and highest in the order they came; pixel y grows downwards, so
    // the lowest y is the highest current.
    const QPointF inner[2] = {m_lowFirst ? m_low : m_high, m_lowFirst ? m_high : m_low};
    for (const QPointF& point : inner) {
        // Extremes equal to the first or last point are skipped, so no point is emitted twice. For
        // y values 10, 4, 7 in one column, the high equals the first point, so the output is 10,
        // 4, 7.
        if (point != m_first && point != m_last)
            LineTo(point);
    }
    LineTo(m_last);
}

void TPolylineReducer::Gap()
{
    FlushColumn();
    FlushLine();
    m_hasPrevious = false;
    // The previous point is forgotten, so the next point starts a new line instead of joining
    // across the gap.
    m_penDown = false;
}

bool TPolylineReducer::Inside(QPointF point) const
{
    return point.x() >= m_clip.left() && point.x() <= m_clip.right() && point.y() >= m_clip.top() &&
           point.y() <= m_clip.bottom();
}

void TPolylineReducer::MoveTo(QPointF point)
{
    FlushLine();
    m_previous = point;
    m_hasPrevious = true;
    // A start outside the rectangle is not kept; the first clipped segment supplies the line's
    // start instead.
    if (Inside(point))
        m_line.append(point);
}

void TPolylineReducer::LineTo(QPointF point)
{
    if (!m_hasPrevious) {
        MoveTo(point);
        return;
    }
    QPointF a = m_previous;
    QPointF b = point;
    m_previous = point;
    // A segment wholly outside ends the current line.
    if (!Clip(a, b)) {
        FlushLine();
        return;
    }
    // A clipped start that differs from the line's last point means the segment entered from
    // outside, so it opens a new line.
    if (m_line.isEmpty() || m_line.back() != a) {
        FlushLine();
        m_line.append(a);
    }
    m_line.append(b);
    // The line left the rectangle: what comes back in is a new line.
    if (b != point)
        FlushLine();
}

void TPolylineReducer::FlushLine()
{
    if (!m_line.isEmpty())
        m_lines.push_back(std::move(m_line));
    m_line = QPolygonF();
}

// Liang-Barsky: the part of segment a-b inside the rectangle, if any.
bool TPolylineReducer::Clip(QPointF& a, QPointF& b) const
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // t0 and t1 bound the inside part of the segment: each edge it enters through raises t0, and
    // each edge it leaves through lowers t1.
    double t0 = 0;
    double t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - m_clip.left(), m_clip.right() - a.x(), a.y() - m_clip.top(),
                         m_clip.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this edge, and lying outside it means no part is inside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both ends are computed from the original start, because a is overwritten first.
    const QPointF start = a;
    if (t0 > 0)
        a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    if (t1 < 1)
        b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

std::vector<QPolygonF> TPolylineReducer::Take()
{
    // Emits the open column and line, and lifts the pen so that no later point joins them.
    FlushColumn();
    FlushLine();
    m_hasPrevious = false;
    m_penDown = false;
    return std::move(m_lines);
}

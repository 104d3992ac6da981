#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <cstdint>
#include <vector>

// Turns a core's points, already in pixels, into the lines that draw it.
// Neighbouring points that fall into one pixel column become at most four
// (the first, the lowest, the highest and the last), which draws the same
// picture from far fewer points; a line is clipped to the rectangle in
// doubles, so points far outside never reach the painter. A gap ends a line.
class TPolylineReducer
{
public:
    TPolylineReducer(const QRectF& clip, double columnWidth);

    void Add(QPointF pixel);
    void Gap();
    // The lines so far; a point between two gaps comes as a line of one point.
    std::vector<QPolygonF> Take();
    // The pixel column of x; every x left or right of the rectangle shares
    // one column on its side.
    int64_t Column(double x) const;

private:
    void FlushColumn();
    void MoveTo(QPointF point);
    void LineTo(QPointF point);
    void FlushLine();
    bool Inside(QPointF point) const;
    bool Clip(QPointF& a, QPointF& b) const;

    QRectF m_clip;
    double m_columnWidth;
    int64_t m_firstColumn;
    int64_t m_lastColumn;

    // The run of points in the current column.
    bool m_inColumn = false;
    bool m_penDown = false;
    int64_t m_column = 0;
    QPointF m_first, m_low, m_high, m_last;
    bool m_lowFirst = true;
    int m_count = 0;

    bool m_hasPrevious = false;
    QPointF m_previous;
    QPolygonF m_line;
    std::vector<QPolygonF> m_lines;
};

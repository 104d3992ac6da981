/*
 * Paints a circle of the set colour centred in the widget, with an optional white tick or cross
 * inside. The setters repaint only when the value really changes, and setting the mark also sets
 * the tool tip and accessible name.
 */
#include "ui/widgets/ShapeCircle.h"

#include <QPainter>
#include <algorithm>

TShapeCircle::TShapeCircle(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TShapeCircle::SetColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void TShapeCircle::SetMark(TMark mark)
{
    if (mark == m_mark)
        return;
    m_mark = mark;
    const QString word = mark == TMark::Passed   ? QStringLiteral("Passed")
                         : mark == TMark::Failed ? QStringLiteral("Failed")
                                                 : QString();
    setToolTip(word);
    setAccessibleName(word);
    update();
}

void TShapeCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A little air around the circle, so it never touches the cell's edge.
    const int diameter = std::max(4, std::min(width(), height()) * 3 / 4);
    // With that 24 by 20 cell and diameter 15, the circle's box starts at (4.5, 2.5).
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter,
                        diameter);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_colour);
    painter.drawEllipse(circle);
    if (m_mark == TMark::None)
        return;

    // White on the dark passed and failed colours, drawn on a unit square
    // inside the circle.
    const qreal side = diameter * 0.5;
    // The unit square has half the circle's diameter as its side and is centred with the circle;
    // at maps its corners, so for diameter 16 at(1, 1) is origin plus (8, 8).
    const QPointF origin = circle.center() - QPointF(side / 2, side / 2);
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * side, y * side); };
    // The stroke grows with the circle: diameter 18 gives width 2, while small circles keep 1.5.
    painter.setPen(
        QPen(Qt::white, std::max(1.5, diameter / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (m_mark == TMark::Passed) {
        const QPointF tick[] = {at(0.0, 0.55), at(0.38, 0.9), at(1.0, 0.1)};
        painter.drawPolyline(tick, 3);
    } else {
        painter.drawLine(at(0.1, 0.1), at(0.9, 0.9));
        painter.drawLine(at(0.9, 0.1), at(0.1, 0.9));
    }
}

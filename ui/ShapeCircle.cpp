/*
 * Paints an antialiased circle with a black outline, filled with the set colour and centred in the
 * widget; setting an equal colour skips the repaint.
 */
#include "ui/ShapeCircle.h"

#include <QPainter>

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

void TShapeCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A little air around the circle, so it never touches the cell's edge.
    const int diameter = std::max(4, std::min(width(), height()) * 3 / 4);
    // A 40x30 widget gives diameter 30*3/4 = 22 and a box starting at (9, 4); tiny widgets still
    // get 4 pixels.
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter,
                        diameter);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_colour);
    painter.drawEllipse(circle);
}

/*
 * Draws the label's text itself: FittedFont lowers the point size by 0.5 at a time until the text
 * fits the contents width or the size reaches 8, and paintEvent elides the middle of whatever
 * still overflows.
 */
#include "ui/widgets/FitLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

constexpr qreal SmallestPointSize = 8;
constexpr qreal PointStep = 0.5;

} // namespace

TFitLabel::TFitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QFont TFitLabel::FittedFont() const
{
    QFont fitted = font();
    const int room = contentsRect().width();
    while (fitted.pointSizeF() > SmallestPointSize &&
           QFontMetrics(fitted).horizontalAdvance(text()) > room)
        fitted.setPointSizeF(std::max(SmallestPointSize, fitted.pointSizeF() - PointStep));
    return fitted;
}

bool TFitLabel::Elided() const
{
    return QFontMetrics(FittedFont()).horizontalAdvance(text()) > contentsRect().width();
}

QSize TFitLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets layouts squeeze the label; shrinking and eliding then keep the
    // text inside.
    return {0, QLabel::minimumSizeHint().height()};
}

void TFitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont fitted = FittedFont();
    painter.setFont(fitted);
    const QRect room = contentsRect();
    const QString shown = QFontMetrics(fitted).elidedText(text(), Qt::ElideMiddle, room.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(room, int(alignment()), shown);
    // QLabel tells nobody when its text changes; painting follows every change.
    setToolTip(shown == text() ? QString() : text());
}

/*
 * A list widget that scrolls per pixel and can widen its horizontal scroll range to a width the
 * caller gives. It has helpers to replace all items at once and to read their texts back.
 */
#include "ui/ListBox.h"

#include <QScrollBar>
#include <QStyle>

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TListBox::SetScrollWidth(int width)
{
    m_scrollWidth = width;
    updateGeometries();
}

int TListBox::TextWidth(const QString& text) const
{
    // The focus-frame margin plus one pixel, counted on both sides, gives a width suited to
    // SetScrollWidth.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(text) + 2 * margin;
}

void TListBox::SetLines(const QStringList& lines, bool checkable)
{
    // Updates are off while clearing and adding, so a long list repaints once instead of per item.
    setUpdatesEnabled(false);
    clear();
    addItems(lines);
    if (checkable) {
        for (int i = 0; i < count(); ++i) {
            QListWidgetItem* line = item(i);
            line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
            line->setCheckState(Qt::Unchecked);
        }
    }
    setUpdatesEnabled(true);
}

QStringList TListBox::Lines() const
{
    QStringList lines;
    lines.reserve(count());
    for (int i = 0; i < count(); ++i)
        lines.append(item(i)->text());
    return lines;
}

void TListBox::updateGeometries()
{
    QListWidget::updateGeometries();
    QScrollBar* bar = horizontalScrollBar();
    const int needed = m_scrollWidth - viewport()->width();
    // Only ever widens Qt's range: scroll width 500 with a 300-pixel viewport needs 200, and a
    // range already at 250 is left alone.
    if (needed > bar->maximum())
        bar->setRange(bar->minimum(), needed);
}

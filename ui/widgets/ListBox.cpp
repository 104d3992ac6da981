/*
 * TScrollWidthDelegate widens each item's size hint to a width it reads through a callback, and
 * TListBox feeds it m_scrollWidth, so its items, and with them the sideways scroll range, span at
 * least that many pixels.
 */
#include "ui/widgets/ListBox.h"

#include <QStyle>
#include <algorithm>

QSize TScrollWidthDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::max(size.width(), m_scrollWidth()));
    return size;
}

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new TScrollWidthDelegate(this, [this] { return m_scrollWidth; }));
}

void TListBox::SetScrollWidth(int width)
{
    // An unchanged width skips the relayout; a new one makes the view ask for every size hint
    // again.
    if (width == m_scrollWidth)
        return;
    m_scrollWidth = width;
    scheduleDelayedItemsLayout();
}

int TListBox::TextWidth(const QString& text) const
{
    // Leaves the style's focus-frame margin plus one pixel on each side of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(text) + 2 * margin;
}

void TListBox::SetLines(const QStringList& lines, bool checkable)
{
    // Painting is off while the list is refilled, so it repaints once at the end.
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

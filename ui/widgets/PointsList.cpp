/*
 * TLinesModel serves a flat list: the fixed lines first, then a number of rows whose text comes
 * from a callback only when asked for. TPointsList shows that model through the scroll-width
 * delegate and offers calls by row number, reporting each change of current row as
 * currentRowChanged.
 */
#include "ui/widgets/PointsList.h"

#include "ui/widgets/ListBox.h"

#include <algorithm>

void TLinesModel::SetLines(const QStringList& fixed, int rows, TRowText rowText)
{
    beginResetModel();
    m_fixed = fixed;
    // Without a callback there are no generated rows, and a negative count becomes 0.
    m_rows = rowText ? std::max(rows, 0) : 0;
    m_rowText = std::move(rowText);
    endResetModel();
}

QString TLinesModel::Line(int row) const
{
    if (row < 0)
        return {};
    if (row < m_fixed.size())
        return m_fixed.at(row);
    row -= int(m_fixed.size());
    // E.g. with 2 fixed lines and 5 rows, row 3 asks the callback for row 1, and row 7 is empty.
    return row < m_rows ? m_rowText(row) : QString();
}

int TLinesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no item has children.
    return parent.isValid() ? 0 : int(m_fixed.size()) + m_rows;
}

QVariant TLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Line(index.row());
}

TPointsList::TPointsList(QWidget* parent) : QListView(parent)
{
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every line has one font and height: the view measures one, not all.
    setUniformItemSizes(true);
    setItemDelegate(new TScrollWidthDelegate(this, [this] { return m_scrollWidth; }));
    setModel(&m_lines);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit currentRowChanged(current.row()); });
}

void TPointsList::SetLines(const QStringList& fixed, int rows, TLinesModel::TRowText rowText)
{
    // A reset moves the current line away without a signal; say so, as a
    // cleared list widget does.
    const bool hadCurrent = currentIndex().isValid();
    m_lines.SetLines(fixed, rows, std::move(rowText));
    if (hadCurrent)
        emit currentRowChanged(-1);
}

QStringList TPointsList::Lines() const
{
    QStringList lines;
    lines.reserve(count());
    // Each generated row calls the callback here, so this builds the text of every line.
    for (int i = 0; i < count(); ++i)
        lines.append(m_lines.Line(i));
    return lines;
}

void TPointsList::setCurrentRow(int row)
{
    setCurrentIndex(m_lines.index(row));
}

void TPointsList::ScrollToRow(int row, ScrollHint hint)
{
    scrollTo(m_lines.index(row), hint);
}

void TPointsList::SetScrollWidth(int width)
{
    if (width == m_scrollWidth)
        return;
    m_scrollWidth = width;
    scheduleDelayedItemsLayout();
}

#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>
#include <functional>

// Lines are at least as wide as the list's scroll width, which sets how far
// the list scrolls sideways.
class TScrollWidthDelegate : public QStyledItemDelegate
{
public:
    TScrollWidthDelegate(QObject* parent, std::function<int()> scrollWidth)
        : QStyledItemDelegate(parent), m_scrollWidth(std::move(scrollWidth))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<int()> m_scrollWidth;
};

// A list whose horizontal scroll range covers at least ScrollWidth pixels,
// so a long line stays reachable; the width is set by the list's owner.
class TListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TListBox(QWidget* parent = nullptr);

    int ScrollWidth() const { return m_scrollWidth; }
    void SetScrollWidth(int width);

    // Width in pixels a line of this text needs in the list's font.
    int TextWidth(const QString& text) const;

    // Replaces all lines; with checkable true every line gets a clear check box.
    void SetLines(const QStringList& lines, bool checkable = false);
    QStringList Lines() const;

private:
    int m_scrollWidth = 0;
    // Widening the range can show the scroll bar, which lays the view out again.
    bool m_adjustingRange = false;
};

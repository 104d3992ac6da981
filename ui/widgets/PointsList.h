#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>
#include <functional>

// The lines of a points list: fixed lines at the top, then rows formatted
// only when the view asks for them, so a list of any length costs nothing to
// fill.
class TLinesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The text of a row below the fixed lines, counted from 0.
    using TRowText = std::function<QString(int row)>;

    explicit TLinesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void SetLines(const QStringList& fixed, int rows, TRowText rowText);
    QString Line(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_fixed;
    int m_rows = 0;
    TRowText m_rowText;
};

// A list of lines like TListBox that draws only the lines in view: a core's
// 25,000 points show at once. One line is selected at a time; the arrow and
// page keys move it, and Ctrl+C copies it.
class TPointsList : public QListView
{
    Q_OBJECT

public:
    explicit TPointsList(QWidget* parent = nullptr);

    // Replaces all lines: the fixed ones, then `rows` lines from rowText.
    void SetLines(const QStringList& fixed, int rows = 0, TLinesModel::TRowText rowText = {});
    QStringList Lines() const;
    QString Line(int row) const { return m_lines.Line(row); }
    int count() const { return m_lines.rowCount(); }

    int currentRow() const { return currentIndex().row(); }
    void setCurrentRow(int row);
    void ScrollToRow(int row, ScrollHint hint = EnsureVisible);

    // As TListBox's: lines are at least this wide, for the sideways scroll.
    int ScrollWidth() const { return m_scrollWidth; }
    void SetScrollWidth(int width);

signals:
    void currentRowChanged(int row);

private:
    TLinesModel m_lines;
    int m_scrollWidth = 0;
};

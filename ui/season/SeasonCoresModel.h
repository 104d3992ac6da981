#pragma once

#include "catalog/SeasonCores.h"
#include "catalog/SeasonFilter.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <vector>

// The season's cores as table rows. Display texts follow the depth unit; the
// sort role gives the plain values.
class TSeasonCoresModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        ColName,
        ColDepth,
        ColRecorded,
        ColPoints,
        ColUnit,
        ColMarks,
        ColDownload,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit TSeasonCoresModel(QObject* parent = nullptr);

    void SetCores(std::vector<TSeasonCore> cores, bool metric);
    const std::vector<TSeasonCore>& Cores() const { return m_cores; }
    const TSeasonCore& CoreAt(int row) const { return m_cores.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TSeasonCore> m_cores;
    bool m_metric = true;
};

// Narrows and sorts the season's cores; names sort with their numbers as numbers.
class TSeasonCoresFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TSeasonCoresFilter(TSeasonCoresModel* source, QObject* parent = nullptr);

    void SetFilter(const TSeasonFilter& filter);
    const TSeasonFilter& Filter() const { return m_filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TSeasonCoresModel* m_source;
    TSeasonFilter m_filter;
};

// A quick-look mark as the list names it.
QString MarkText(const QString& mark);
// Metres or feet, two decimals, with the user's decimal separator.
QString DepthText(double metres, bool metric);
inline constexpr double MetresPerFoot = 0.3048;

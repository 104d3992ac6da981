/*
 * Presents the season's cores as a flat table for views, and a proxy that filters and sorts them.
 * TSeasonCoresModel holds the cores and the depth unit, which are replaced together by a full
 * reset, and gives display texts, with a separate sort role that carries raw values.
 * TSeasonCoresFilter reads those sort values to order rows and asks the season filter about each
 * source core to hide rows.
 */
#include "ui/season/SeasonCoresModel.h"

#include "platform/LocaleFormat.h"
#include "session/WindowTexts.h"

#include <QCollator>
#include <QDateTime>
#include <QFileInfo>

// Known quick-look marks get readable words; any other mark is shown as it stands.
QString MarkText(const QString& mark)
{
    if (mark == QLatin1String("NoPoints"))
        return QStringLiteral("no points");
    if (mark == QLatin1String("ManyMissing"))
        return QStringLiteral("missing readings");
    if (mark == QLatin1String("PositionBackwards"))
        return QStringLiteral("position backwards");
    if (mark == QLatin1String("StuckCurrent"))
        return QStringLiteral("stuck current");
    return mark;
}

// Two fixed decimals: 30.48 m shows as "30.48" in metres or "100.00" in feet.
QString DepthText(double metres, bool metric)
{
    const double value = metric ? metres : metres / MetresPerFoot;
    QString text = QString::number(value, 'f', 2);
    text.replace(u'.', UserDecimalSeparator());
    return text;
}

TSeasonCoresModel::TSeasonCoresModel(QObject* parent) : QAbstractTableModel(parent) {}

// A reset rather than per-row signals, since the unit change alters every depth text and header.
void TSeasonCoresModel::SetCores(std::vector<TSeasonCore> cores, bool metric)
{
    beginResetModel();
    m_cores = std::move(cores);
    m_metric = metric;
    endResetModel();
}

int TSeasonCoresModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cores.size());
}

int TSeasonCoresModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSeasonCoresModel::data(const QModelIndex& index, int role) const
{
    // Guards against indexes from before a reset.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TSeasonCore& core = m_cores[size_t(index.row())];
    // Sort values stay in metres and full paths, so the order does not depend on the unit or on
    // the shown text.
    if (role == SortRole) {
        switch (index.column()) {
        case ColName:
            return core.name;
        case ColDepth:
            // A core without a depth gives a null value, which lessThan places after the others.
            return core.topDepthM ? QVariant(*core.topDepthM) : QVariant();
        case ColRecorded:
            return core.recorded;
        case ColPoints:
            return core.points;
        case ColUnit:
            return core.serial;
        case ColMarks:
            // Raw mark keys, comma-joined, so cores with the same marks sort together.
            return core.marks.join(u',');
        case ColDownload:
            return core.path;
        }
        return {};
    }
    // The cell shows only the file name; the hover text gives the whole path.
    if (role == Qt::ToolTipRole && index.column() == ColDownload)
        return core.path;
    // Numeric columns are right-aligned so their digits line up.
    if (role == Qt::TextAlignmentRole &&
        (index.column() == ColPoints || index.column() == ColDepth))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColName:
        return core.name;
    case ColDepth:
        if (!core.topDepthM)
            return QString();
        if (!core.bottomDepthM)
            return DepthText(*core.topDepthM, m_metric);
        // With both ends known a range shows, e.g. "12.50 – 13.75"; with only the top known, just
        // the top.
        return DepthText(*core.topDepthM, m_metric) + QStringLiteral(" \u2013 ") +
               DepthText(*core.bottomDepthM, m_metric);
    case ColRecorded:
        return RecordedTimeText(core.recorded);
    case ColPoints:
        return core.points;
    case ColUnit:
        return core.serial;
    case ColMarks: {
        QStringList texts;
        for (const QString& mark : core.marks)
            texts << MarkText(mark);
        return texts.join(QStringLiteral(", "));
    }
    case ColDownload:
        // A download that is not complete is marked after its file name.
        return QFileInfo(core.path).fileName() +
               (core.complete ? QString() : QStringLiteral(" (incomplete)"));
    }
    return {};
}

QVariant TSeasonCoresModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColName:
        return QStringLiteral("Core");
    case ColDepth:
        return m_metric ? QStringLiteral("Depth (m)") : QStringLiteral("Depth (ft)");
    case ColRecorded:
        return QStringLiteral("Recorded");
    case ColPoints:
        return QStringLiteral("Points");
    case ColUnit:
        return QStringLiteral("Unit");
    case ColMarks:
        return QStringLiteral("Quick look");
    case ColDownload:
        return QStringLiteral("Download");
    }
    return {};
}

TSeasonCoresFilter::TSeasonCoresFilter(TSeasonCoresModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
    setSortRole(TSeasonCoresModel::SortRole);
}

// invalidateFilter runs filterAcceptsRow again for every source row.
void TSeasonCoresFilter::SetFilter(const TSeasonFilter& filter)
{
    m_filter = filter;
    invalidateFilter();
}

// The model is flat, so the source parent is ignored and rows map straight to cores.
bool TSeasonCoresFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return m_filter.Matches(m_source->CoreAt(sourceRow));
}

// Compares by the sort role, not by display text.
bool TSeasonCoresFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = left.data(TSeasonCoresModel::SortRole);
    const QVariant b = right.data(TSeasonCoresModel::SortRole);
    // Cores without a depth go after those with one.
    if (a.isNull() != b.isNull())
        return b.isNull();
    // Numeric, case-insensitive order: "Core 9" comes before "core 10", where plain string order
    // would put "core 10" first.
    if (a.typeId() == QMetaType::QString) {
        // The collator is built once, on first use, and then shared by all later comparisons.
        static const QCollator collator = [] {
            QCollator c;
            c.setNumericMode(true);
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        return collator.compare(a.toString(), b.toString()) < 0;
    }
    // Numbers and times compare by value; only a strict "less" counts as true, so equal values
    // keep their order.
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

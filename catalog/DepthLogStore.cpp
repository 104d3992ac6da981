/*
 * Keeps the catalogue's depth_log table in step with TDepthLogRow values. ReadDepthLog turns each
 * table row back into a TDepthLogRow. The three writers each open a TCatalogTransaction, run their
 * statements and call Commit last, so a throw from any statement leaves before Commit. Every
 * insert goes through Put, which runs Check first and then an upsert keyed on the name, so writing
 * a name a second time replaces its values instead of failing.
 */
#include "catalog/DepthLogStore.h"

#include "catalog/CatalogDatabase.h"

#include <cmath>

namespace {

// Direction is stored as text. Any value but Up is written as "down", and ReadDepthLog reads every
// text but "up" back as Down.
QString DirectionText(TWandDirection direction)
{
    return direction == TWandDirection::Up ? QStringLiteral("up") : QStringLiteral("down");
}

// Rejects a blank or whitespace-only name and any NaN or infinite depth or trim. A missing length
// is allowed; only a present one is tested.
void Check(const TDepthLogRow& row)
{
    if (row.CoreName.trimmed().isEmpty())
        throw Exception(QStringLiteral("A depth log row needs a core name."));
    const bool finite = std::isfinite(row.TopDepth) && std::isfinite(row.TrimTopMm) &&
                        std::isfinite(row.TrimBottomMm) &&
                        (!row.Length || std::isfinite(*row.Length));
    if (!finite)
        throw Exception(QStringLiteral("The depth log row of \"%1\" holds a value that is not a "
                                       "number.")
                            .arg(row.CoreName));
}

void Put(const TCatalogDatabase& database, const TDepthLogRow& row)
{
    Check(row);
    // A row without a length stores a null typed as double, and ReadDepthLog leaves that field
    // unset on the way back.
    database.Run(
        QStringLiteral("INSERT INTO depth_log (name, top_depth_m, direction, length_m, "
                       "trim_top_mm, trim_bottom_mm, note) VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(name) DO UPDATE SET top_depth_m = excluded.top_depth_m, "
                       "direction = excluded.direction, length_m = excluded.length_m, "
                       "trim_top_mm = excluded.trim_top_mm, "
                       "trim_bottom_mm = excluded.trim_bottom_mm, note = excluded.note"),
        {row.CoreName, row.TopDepth, DirectionText(row.Direction),
         row.Length ? QVariant(*row.Length) : QVariant(QMetaType(QMetaType::Double)), row.TrimTopMm,
         row.TrimBottomMm, TextValue(row.Note)});
}

} // namespace

std::vector<TDepthLogRow> ReadDepthLog(const TCatalogDatabase& database)
{
    QSqlQuery query = database.Run(
        QStringLiteral("SELECT name, top_depth_m, direction, length_m, trim_top_mm, "
                       "trim_bottom_mm, note FROM depth_log ORDER BY top_depth_m, name"));
    std::vector<TDepthLogRow> rows;
    while (query.next()) {
        TDepthLogRow row;
        row.CoreName = query.value(0).toString();
        row.TopDepth = query.value(1).toDouble();
        row.Direction = query.value(2).toString() == QLatin1String("up") ? TWandDirection::Up
                                                                         : TWandDirection::Down;
        if (!query.value(3).isNull())
            row.Length = query.value(3).toDouble();
        row.TrimTopMm = query.value(4).toDouble();
        row.TrimBottomMm = query.value(5).toDouble();
        row.Note = query.value(6).toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void PutDepthLogRow(const TCatalogDatabase& database, const TDepthLogRow& row,
                    const QString& replacedName)
{
    TCatalogTransaction transaction(database);
    // The old name is deleted only when it differs, since for an unchanged name the upsert in Put
    // already replaces the row. Renaming "C7" to "C7a" deletes "C7" and inserts "C7a" under the
    // one transaction.
    if (!replacedName.isEmpty() && replacedName != row.CoreName)
        database.Run(QStringLiteral("DELETE FROM depth_log WHERE name = ?"), {replacedName});
    Put(database, row);
    transaction.Commit();
}

// Each row goes through Put in turn, so a later row with a name already given replaces the earlier
// one's values.
void PutDepthLogRows(const TCatalogDatabase& database, const std::vector<TDepthLogRow>& rows)
{
    TCatalogTransaction transaction(database);
    for (const TDepthLogRow& row : rows)
        Put(database, row);
    transaction.Commit();
}

void RemoveDepthLogRow(const TCatalogDatabase& database, const QString& name)
{
    TCatalogTransaction transaction(database);
    database.Run(QStringLiteral("DELETE FROM depth_log WHERE name = ?"), {name});
    transaction.Commit();
}

/*
 * Reads and writes the downloads, cores and folders tables through a TCatalogDatabase, each change
 * in a TCatalogTransaction of its own. Stamps feed the scan's plan, PutCatalogDownload replaces
 * one file's rows with a freshly read entry, and ReadCatalogDownloads rebuilds the entries with
 * their cores. Optional values map to SQL NULL and back, and texts pass through TextValue so NOT
 * NULL columns get an empty text.
 */
#include "catalog/CatalogFiles.h"

#include "catalog/CatalogDatabase.h"

#include <QSqlError>

namespace {

QVariant Optional(const std::optional<double>& value)
{
    // Returns a null QVariant typed Double, which binds as SQL NULL.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<double> OptionalDouble(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

std::map<QString, TCatalogFileStamp> CatalogStamps(const TCatalogDatabase& database)
{
    QSqlQuery query = database.Run(QStringLiteral("SELECT path, size, modified FROM downloads"));
    std::map<QString, TCatalogFileStamp> stamps;
    // Paths are unique in downloads, so each key is set once.
    while (query.next())
        stamps[query.value(0).toString()] = {query.value(1).toLongLong(),
                                             query.value(2).toLongLong()};
    return stamps;
}

void PutCatalogDownload(const TCatalogDatabase& database, const TCatalogDownloadEntry& entry)
{
    TCatalogTransaction transaction(database);
    // Deleting the old row first removes its cores through ON DELETE CASCADE, since every
    // TCatalogDatabase turns foreign keys on. As a result, a re-read file never keeps cores it no
    // longer has.
    database.Run(QStringLiteral("DELETE FROM downloads WHERE path = ?"), {entry.path});
    const QSqlQuery inserted = database.Run(
        QStringLiteral("INSERT INTO downloads (path, size, modified, serial, started, complete, "
                       "problem) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {entry.path, entry.stamp.size, entry.stamp.modifiedMs, TextValue(entry.serial),
         entry.started ? QVariant(*entry.started) : QVariant(QMetaType(QMetaType::LongLong)),
         entry.complete ? 1 : 0, TextValue(entry.problem)});
    // This is the new row's id, which each core row below refers to.
    const qint64 id = inserted.lastInsertId().toLongLong();

    QSqlQuery core(database.Db());
    // Prepared once and rebound for each core, because Run would prepare the statement anew on
    // every call; errors are therefore raised here by hand, with the same message Run gives.
    core.prepare(
        QStringLiteral("INSERT INTO cores (download_id, core_key, name, recorded, points, "
                       "marks, position_min, position_max) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const TCatalogCoreEntry& c : entry.cores) {
        // Marks are stored as one comma-joined text, "" for none, and ReadCatalogDownloads splits
        // them back with empty parts dropped. Absent positions become NULL through Optional.
        const QVariant values[] = {id,
                                   c.key,
                                   c.name,
                                   c.recorded,
                                   c.points,
                                   TextValue(c.marks.join(u',')),
                                   Optional(c.positionMin),
                                   Optional(c.positionMax)};
        for (int i = 0; i < int(std::size(values)); ++i)
            core.bindValue(i, values[i]);
        if (!core.exec())
            throw Exception(QStringLiteral("The season catalogue \"%1\" could not be written: %2")
                                .arg(database.Path(), core.lastError().text()));
    }
    // Any throw before this line leaves the transaction to roll back, so the file keeps its old
    // rows and cores.
    transaction.Commit();
}

void RemoveCatalogDownloads(const TCatalogDatabase& database, const QStringList& paths)
{
    // An empty list returns before any transaction, so it takes no write lock.
    if (paths.isEmpty())
        return;
    TCatalogTransaction transaction(database);
    for (const QString& path : paths)
        database.Run(QStringLiteral("DELETE FROM downloads WHERE path = ?"), {path});
    transaction.Commit();
}

std::vector<TCatalogDownloadEntry> ReadCatalogDownloads(const TCatalogDatabase& database)
{
    std::vector<TCatalogDownloadEntry> entries;
    // Maps each download's row id to its index in entries, so the second query can attach cores to
    // the right entry.
    std::map<qint64, size_t> byId;
    QSqlQuery downloads = database.Run(QStringLiteral(
        "SELECT id, path, size, modified, serial, started, complete, problem FROM downloads "
        "ORDER BY path"));
    while (downloads.next()) {
        TCatalogDownloadEntry entry;
        entry.path = downloads.value(1).toString();
        entry.stamp = {downloads.value(2).toLongLong(), downloads.value(3).toLongLong()};
        entry.serial = downloads.value(4).toString();
        if (!downloads.value(5).isNull())
            entry.started = downloads.value(5).toLongLong();
        entry.complete = downloads.value(6).toInt() != 0;
        entry.problem = downloads.value(7).toString();
        byId[downloads.value(0).toLongLong()] = entries.size();
        entries.push_back(std::move(entry));
    }
    QSqlQuery cores = database.Run(
        QStringLiteral("SELECT download_id, core_key, name, recorded, points, marks, position_min, "
                       "position_max FROM cores ORDER BY download_id, core_key"));
    while (cores.next()) {
        const auto found = byId.find(cores.value(0).toLongLong());
        // A core whose download was not in the first query, such as one added by another
        // connection between the two reads, is skipped.
        if (found == byId.end())
            continue;
        TCatalogCoreEntry core;
        core.key = cores.value(1).toInt();
        core.name = cores.value(2).toString();
        core.recorded = cores.value(3).toLongLong();
        core.points = cores.value(4).toInt();
        core.marks = cores.value(5).toString().split(u',', Qt::SkipEmptyParts);
        core.positionMin = OptionalDouble(cores.value(6));
        core.positionMax = OptionalDouble(cores.value(7));
        entries[found->second].cores.push_back(std::move(core));
    }
    return entries;
}

QStringList CatalogFolders(const TCatalogDatabase& database)
{
    QSqlQuery query = database.Run(QStringLiteral("SELECT path FROM folders ORDER BY path"));
    QStringList folders;
    while (query.next())
        folders << query.value(0).toString();
    return folders;
}

void AddCatalogFolder(const TCatalogDatabase& database, const QString& folder)
{
    TCatalogTransaction transaction(database);
    // A folder already listed is left as it is.
    database.Run(QStringLiteral("INSERT OR IGNORE INTO folders (path) VALUES (?)"), {folder});
    transaction.Commit();
}

void RemoveCatalogFolder(const TCatalogDatabase& database, const QString& folder)
{
    TCatalogTransaction transaction(database);
    // Its downloads are not touched here. On the builder's next pass the folder is no longer
    // scanned, so its files count as gone and are removed, unless another scanned folder still
    // holds them.
    database.Run(QStringLiteral("DELETE FROM folders WHERE path = ?"), {folder});
    transaction.Commit();
}

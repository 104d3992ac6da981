#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class TCatalogDatabase;

// What identifies the state of a download file: when either changes, the
// file is read again.
struct TCatalogFileStamp
{
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool operator==(const TCatalogFileStamp&) const = default;
};

// One core of a catalogued download.
struct TCatalogCoreEntry
{
    int32_t key = 0;
    QString name;
    qint64 recorded = 0; // seconds since 1970, as the unit keeps it
    int points = 0;
    // Quick-look marks by their names in TQuickLookMark order.
    QStringList marks;
    std::optional<double> positionMin;
    std::optional<double> positionMax;
    bool operator==(const TCatalogCoreEntry&) const = default;
};

// One download file as the catalogue lists it. A file from which no core can
// be read stays listed with the reason, so it is not read again until it changes.
struct TCatalogDownloadEntry
{
    QString path;
    TCatalogFileStamp stamp;
    QString serial;
    std::optional<qint64> started; // seconds since 1970
    bool complete = false;
    QString problem;
    std::vector<TCatalogCoreEntry> cores;
    bool operator==(const TCatalogDownloadEntry&) const = default;
};

// The downloads and folders of the catalogue. Every change is one transaction.

// The stamp of every listed file, by path.
std::map<QString, TCatalogFileStamp> CatalogStamps(const TCatalogDatabase& database);
// Replaces what is listed for the file, its cores included.
void PutCatalogDownload(const TCatalogDatabase& database, const TCatalogDownloadEntry& entry);
void RemoveCatalogDownloads(const TCatalogDatabase& database, const QStringList& paths);
// Every listed download with its cores, ordered by path.
std::vector<TCatalogDownloadEntry> ReadCatalogDownloads(const TCatalogDatabase& database);

// The folders the operator added, beside the Downloads folder.
QStringList CatalogFolders(const TCatalogDatabase& database);
void AddCatalogFolder(const TCatalogDatabase& database, const QString& folder);
void RemoveCatalogFolder(const TCatalogDatabase& database, const QString& folder);

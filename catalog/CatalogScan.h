#pragma once

#include "catalog/CatalogFiles.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// A download file found in a catalogued folder.
struct TCatalogFile
{
    QString path;
    TCatalogFileStamp stamp;
};

// Every saved download in the folders and the folders below them, each once,
// ordered by path. A folder that is missing or unreadable gives none.
std::vector<TCatalogFile> ListDownloadFiles(const QStringList& folders);

// What a pass must do to make the catalogue match the files.
struct TCatalogPlan
{
    std::vector<TCatalogFile> toRead; // new, or changed in size or time
    QStringList toRemove;             // listed but gone
};

TCatalogPlan PlanCatalogUpdate(const std::vector<TCatalogFile>& found,
                               const std::map<QString, TCatalogFileStamp>& listed);

// Listed downloads that are gone, split by where they were: a folder that is
// not there (a disk not mounted, a folder moved away) takes none of its
// downloads off the list; only files gone from folders that are there go.
struct TGoneDownloads
{
    QStringList removed;
    // The missing folders that held listed downloads.
    QStringList away;
};
TGoneDownloads SplitGoneDownloads(const QStringList& gone, const QStringList& folders);

// Reads the file as the program opens a download and keeps what the list
// shows of it. Never raises: a file that is not a download comes back with
// the reason in problem and no core.
TCatalogDownloadEntry ReadCatalogEntry(const TCatalogFile& file);

// The local start time a download's name carries ("yy-mm-dd hhnnss#serial"),
// in seconds since 1970; none when the name is not of that form.
std::optional<qint64> StartedFromName(const QString& fileName);

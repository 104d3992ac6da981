#pragma once

#include "model/ECMData.h"
#include "store/DownloadLines.h"

#include <QString>

// Reading a saved download back, through the same line rules as the live
// download, so a file gives the same cores, points and CSV files.

// A unit's memory sends about 1 MB for a full day of cores (40 cores of 868
// points) and holds no more than a few days; 8 MB is more than any unit's
// memory can send. Anything larger is refused before a byte is read.
inline constexpr qint64 MaxDownloadBytes = qint64(8) << 20;

// What one pass over a saved download found.
struct TDownloadReadInfo
{
    TDownloadLineSplitter::TEnd end = TDownloadLineSplitter::TEnd::Open;
    qint64 lineCount = 0; // lines the download keeps
    qint64 bytesRead = 0; // bytes read up to where the download ended

    // Complete only when the end line was read.
    bool Complete() const { return end == TDownloadLineSplitter::TEnd::EndLine; }
};

// Streams the file through the download's line rules, handing each kept line
// to lineRead. Raises Exception with the path and the reason when it cannot
// be read: missing, a folder or anything but a plain file, larger than
// MaxDownloadBytes, or a read error.
TDownloadReadInfo ReadDownloadLines(const QString& path,
                                    const TDownloadLineSplitter::TLineSink& lineRead);

// A saved download read back into a collection of its own.
struct TSavedDownload
{
    QString path;
    TECMData data;
    bool complete = false;
    qint64 lineCount = 0;
};

// Reads the file as the live download would have loaded it. A file from
// which no core can be read is not a download: that raises Exception, as do
// the failures of ReadDownloadLines, so the caller's own data stays as it was.
// lineRead, when given, sees each kept line first; what it raises ends the
// reading (a Cancel) and reaches the caller.
TSavedDownload OpenSavedDownload(const QString& path,
                                 const TDownloadLineSplitter::TLineSink& lineRead = {});

#pragma once

#include "platform/SafeFileName.h"

#include <QDateTime>
#include <QString>

// Where saved downloads go and what they are called.

// The suffix every saved download carries.
inline constexpr QLatin1StringView DownloadSuffix(".ecmdump");

// The "Downloads" folder under the data folder. Raises Exception when no data
// folder is set, so a download never lands at the root of the file system.
QString DownloadsFolder(const QString& dataDir);

// "yy-mm-dd hhnnss#<serial>" in the local time the download started; the
// serial is made safe as part of a file name.
QString DownloadFileStem(const QDateTime& started, const QString& serial);

// stem + ".ecmdump" for n = 1, stem + " (n).ecmdump" after that.
QString NumberedDownloadName(const QString& stem, int n);

// The name a download has while it is written, and keeps when it did not
// end with its end line: stem + " incomplete.ecmdump" for n = 1,
// stem + " (n) incomplete.ecmdump" after that.
QString IncompleteDownloadName(const QString& stem, int n);

// Whether a file's name says its download is incomplete: the names above,
// and "<stem> incomplete (n).ecmdump" of earlier versions.
bool NamedIncomplete(const QString& path);

// Joins a folder and a name with exactly one "/".
QString JoinPath(const QString& folder, const QString& name);

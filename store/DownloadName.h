#pragma once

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

// A text as part of a file name: at most 64 characters, and every character
// that other systems refuse in a name or that could leave the folder
// (control codes, " * / : < > ? \ |) becomes "_".
QString SafeFileNamePart(const QString& text);

// stem + ".ecmdump" for n = 1, stem + " (n).ecmdump" after that.
QString NumberedDownloadName(const QString& stem, int n);

// Joins a folder and a name with exactly one "/".
QString JoinPath(const QString& folder, const QString& name);

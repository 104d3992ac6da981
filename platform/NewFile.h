#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that never replace another: created only when nothing, not even a
// dangling link, stands at their path.

// Opens `file` at `path` as a new, unbuffered file for writing. Returns false
// when the name is taken; raises Exception with the path and the system's
// reason when it cannot be created for another cause.
bool CreateNewFile(QFile& file, const QString& path);

// Creates the file with `bytes` in it. Returns false when the name is taken.
// Raises Exception when it cannot be created or written; a file half written
// is removed again, and nothing else is touched.
bool WriteNewFile(const QString& path, const QByteArray& bytes);

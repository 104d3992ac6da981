#pragma once

#include <QFile>
#include <QString>

// The file system calls that make a file's bytes and names last, and the
// opening of a file that must not hang on whatever stands at its path.

// Writes the file's buffered bytes and waits until they are on the disk.
// Returns 0 then, else the system's error number.
int SyncFileData(QFileDevice& file);

// Makes the names in a folder (a file created or renamed there) survive a
// power cut. False when the folder could not be synced; some file systems
// refuse it, and keep the name anyway.
bool SyncFolder(const QString& folder);

// Renames within one file system, never replacing what stands at `to` (a
// dangling link included). Returns 0, or the system's error number (EEXIST
// when `to` is taken).
int RenameNoReplace(const QString& from, const QString& to);

// The system's words for an error number.
QString SystemErrorText(int error);

// How opening a plain file for reading went.
enum class TPlainFileOpen
{
    Opened,
    Failed,   // the system refused it: error holds why
    Folder,   // a folder stands at the path
    NotAFile, // a device, a pipe, a socket
    TooLarge, // larger than the limit given
};

// Opens `path` for reading only if it is a plain file of at most maxBytes.
// On POSIX the checks are made on the file that was opened, and without
// blocking, so a pipe or device put in its place cannot hang the caller.
// `error` gets the system's reason when the result is Failed.
TPlainFileOpen OpenPlainFile(const QString& path, qint64 maxBytes, QFile& file, QString& error);

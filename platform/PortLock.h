#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

// Lock files that serial programs leave in a lock folder while they use a
// port ("/var/lock/LCK..ttyUSB0"). Two formats are in use: the common one,
// the process id right-aligned in ten characters and a line end (cu,
// minicom, lockdev), and Qt's, the process id, the program and the host on
// lines of their own. Both are read; ours are written in the common one.

// The folders looked in, in order; the first writable one takes our lock.
QStringList PortLockFolders();
// Replaces the folders (an empty list restores the system's).
void SetPortLockFolders(const QStringList& folders);

// The lock file's name for a device path: "LCK.." and the path without
// "/dev/", slashes as "_" ("/dev/pts/3" gives "LCK..pts_3").
QString PortLockName(const QString& devicePath);

struct TPortLockFile
{
    qint64 Pid = 0;
    // Only Qt's format names them.
    QString Program;
    QString Host;
};

// What a lock file says; nothing when it cannot be read as either format.
std::optional<TPortLockFile> ReadPortLockFile(const QString& path);

// A live process that holds a port by a lock file.
struct TPortLockHolder
{
    qint64 Pid = 0;
    QString Program;
    QString LockPath;
};

// The locks on a device whose process lives on this computer, looked for
// under the device's canonical name (as other serial programs write it) and
// under the name it is opened by, in every lock folder. This program's own
// locks are among them.
std::vector<TPortLockHolder> PortLockHolders(const QString& devicePath);

// This program's lock on a port, under the device's canonical name, for as
// long as it lives. Never overwrites or removes a lock that is not ours;
// one whose process is gone is nobody's and is replaced.
class TPortLock
{
public:
    TPortLock() = default;
    ~TPortLock();
    TPortLock(const TPortLock&) = delete;
    TPortLock& operator=(const TPortLock&) = delete;

    // False, with who holds it, when another live process has the port
    // locked; otherwise true and locked. The serial layer locks the name a
    // port is opened by itself: a lock of ours is written only where that
    // name is not the canonical one (a link under /dev/serial/by-id).
    bool Acquire(const QString& devicePath, std::vector<TPortLockHolder>& holders);
    // Removes our lock file, if it is still ours.
    void Release();

    // Our lock file; empty when we hold none.
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

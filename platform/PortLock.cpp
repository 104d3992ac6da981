/*
 * Finds and takes the lock files that serial programs use to claim a port. PortLockHolders builds
 * the one or two lock names for a device and reads each one in every lock folder through
 * ReadPortLockFile. It keeps only locks whose process lives on this computer, and lists each
 * process once. TPortLock::Acquire uses that list to refuse a port that another process holds.
 * Otherwise it writes its own lock in the common format, under the canonical name only, in the
 * first writable folder that takes it. Release deletes that file only while it still names our
 * pid. The folder list is shared state behind a mutex, and SetPortLockFolders changes it for every
 * later call.
 */
#include "platform/PortLock.h"

#include "platform/MXLock.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Guards InjectedFolders; PortLockFolders returns a copy taken under it, so a caller never sees a
// list that is half replaced.
std::mutex FoldersLock;
QStringList InjectedFolders;

const QStringList& SystemFolders()
{
    // The folders Qt's serial layer and the other serial programs use.
    static const QStringList folders = {QStringLiteral("/var/lock"),
                                        QStringLiteral("/etc/locks"),
                                        QStringLiteral("/var/spool/locks"),
                                        QStringLiteral("/var/spool/uucp"),
                                        QStringLiteral("/tmp"),
                                        QStringLiteral("/var/tmp"),
                                        QStringLiteral("/var/lock/lockdev"),
                                        QStringLiteral("/run/lock"),
                                        QDir::tempPath()};
    return folders;
}

// Resolves links such as the ones under /dev/serial/by-id to the node they point at; when that
// fails the path is kept as given, so a name can still be built.
QString CanonicalDevice(const QString& devicePath)
{
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    return canonical.isEmpty() ? devicePath : canonical;
}

bool OnThisComputer(const TPortLockFile& lock)
{
    // The common format names no host, so a lock without one counts as local.
    return lock.Host.isEmpty() || lock.Host == QSysInfo::machineHostName();
}

QByteArray CommonFormat(qint64 pid)
{
    // Example: pid 4321 gives six spaces, "4321" and "\n", eleven bytes in all.
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

// Both the pid and the host must match, so Release and Acquire never take a lock written by
// another process as their own.
bool IsOurs(const QString& path)
{
    const std::optional<TPortLockFile> lock = ReadPortLockFile(path);
    return lock && lock->Pid == OwnProcessId() && OnThisComputer(*lock);
}

// Creates the lock file only where none is: never replaces another's.
bool CreateLock(const QString& path)
{
    // NewOnly fails when the file exists, so two programs that race for one name cannot both
    // succeed.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray text = CommonFormat(OwnProcessId());
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    // A partly written file would read back as invalid or with a wrong pid, so it is removed.
    if (!written)
        QFile::remove(path);
    return written;
}

} // namespace

QStringList PortLockFolders()
{
    TMXLock lock(FoldersLock);
    return InjectedFolders.isEmpty() ? SystemFolders() : InjectedFolders;
}

void SetPortLockFolders(const QStringList& folders)
{
    TMXLock lock(FoldersLock);
    InjectedFolders = folders;
}

QString PortLockName(const QString& devicePath)
{
    // "/dev/ttyUSB0" gives "ttyUSB0"; a path outside /dev keeps its leading slash, which then
    // becomes "_".
    QString name = devicePath.startsWith(QStringLiteral("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

std::optional<TPortLockFile> ReadPortLockFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(1024);
    TPortLockFile lock;
    const QList<QByteArray> lines = content.split('\n');
    bool number = false;
    // The pid is on the first line in both text formats: "      4321\n" trims to 4321.
    lock.Pid = lines.value(0).trimmed().toLongLong(&number);
    if (!number) {
        // The oldest programs wrote the process id as a binary integer.
        if (content.size() != int(sizeof(qint32)))
            return std::nullopt;
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        lock.Pid = binary;
    }
    if (lock.Pid <= 0)
        return std::nullopt;
    lock.Program = QString::fromUtf8(lines.value(1)).trimmed();
    lock.Host = QString::fromUtf8(lines.value(2)).trimmed();
    return lock;
}

std::vector<TPortLockHolder> PortLockHolders(const QString& devicePath)
{
    // The canonical name comes first, and the opened name is added only when it differs; a plain
    // "/dev/ttyUSB0" yields a single name.
    QStringList names{PortLockName(CanonicalDevice(devicePath))};
    const QString opened = PortLockName(devicePath);
    if (!names.contains(opened))
        names.append(opened);
    std::vector<TPortLockHolder> holders;
    for (const QString& folder : PortLockFolders()) {
        for (const QString& name : names) {
            const QString path = folder + u'/' + name;
            const std::optional<TPortLockFile> lock = ReadPortLockFile(path);
            if (!lock || !OnThisComputer(*lock) || !ProcessAlive(lock->Pid))
                continue;
            // One process may lock both names or appear in several folders; it is listed once,
            // with the first path found.
            if (std::any_of(holders.begin(), holders.end(),
                            [&](const TPortLockHolder& h) { return h.Pid == lock->Pid; }))
                continue;
            // The live process's name is preferred; the program named in a Qt-format lock is the
            // fallback.
            QString program = ProcessName(lock->Pid);
            if (program.isEmpty())
                program = lock->Program;
            holders.push_back(TPortLockHolder{lock->Pid, program, path});
        }
    }
    return holders;
}

TPortLock::~TPortLock()
{
    Release();
}

bool TPortLock::Acquire(const QString& devicePath, std::vector<TPortLockHolder>& holders)
{
    // Drops any lock left from an earlier Acquire, possibly on another device, before a new one is
    // looked for.
    Release();
    holders = PortLockHolders(devicePath);
    const qint64 own = OwnProcessId();
    // Locks held by this process, from the serial layer or from before, do not count against it.
    holders.erase(std::remove_if(holders.begin(), holders.end(),
                                 [own](const TPortLockHolder& h) { return h.Pid == own; }),
                  holders.end());
    if (!holders.empty())
        return false;
    const QString name = PortLockName(CanonicalDevice(devicePath));
    if (name == PortLockName(devicePath))
        return true;
    for (const QString& folder : PortLockFolders()) {
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isWritable())
            continue;
        const QString path = folder + u'/' + name;
        // A file already holding our pid is reused; otherwise a new one is created only where none
        // exists.
        if (IsOurs(path) || CreateLock(path)) {
            m_path = path;
            return true;
        }
        // A lock left by a process that is gone is nobody's.
        const std::optional<TPortLockFile> left = ReadPortLockFile(path);
        // Only a local lock whose process has died is deleted and replaced; a live or remote one
        // stays, and the next folder is tried.
        if (left && OnThisComputer(*left) && !ProcessAlive(left->Pid) && QFile::remove(path) &&
            CreateLock(path)) {
            m_path = path;
            return true;
        }
    }
    // No folder takes a lock: the port is used without one, as before.
    return true;
}

void TPortLock::Release()
{
    if (m_path.isEmpty())
        return;
    // Another process may have replaced the file since it was written, so it is deleted only while
    // it still names us.
    if (IsOurs(m_path))
        QFile::remove(m_path);
    m_path.clear();
}

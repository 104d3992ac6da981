/*
 * Reads what /proc and kill tell this account about processes. ForEachProcess walks the numeric
 * entries of /proc and stops when its visitor returns false. ProcessRunning drives it with
 * ProcessName. ProcessesUsingDevice opens each process's fd folder and passes it to HoldsDevice,
 * which compares the device number behind each link into /dev with the node's. A process whose fd
 * folder is refused for permission sets Hidden instead of being counted.
 */
#include "platform/Processes.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TStat = struct stat;

// Longest process name the kernel keeps in /proc/<pid>/comm.
constexpr int CommLength = 15;

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

bool IsNumber(const char* name)
{
    // An empty name is rejected; "123" passes, while entries such as "self" are skipped.
    return *name != '\0' &&
           std::all_of(name, name + strlen(name), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether one of the process's open files is the device.
bool HoldsDevice(int fdDir, dev_t device)
{
    // On success fdopendir takes over fdDir and closedir closes it; on failure it is closed here,
    // so the caller never closes it.
    DIR* fds = fdopendir(fdDir);
    if (fds == nullptr) {
        close(fdDir);
        return false;
    }
    bool holds = false;
    while (const dirent* entry = readdir(fds)) {
        if (!IsNumber(entry->d_name))
            continue;
        // Only links into /dev are looked at: following others (network
        // file systems) could block.
        char target[64] = {};
        // readlinkat writes no terminator; the zeroed buffer and the byte kept back make target a
        // C string, and a failure (-1) falls under length < 5.
        const ssize_t length = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
        if (length < 5 || strncmp(target, "/dev/", 5) != 0)
            continue;
        TStat st{};
        // fstatat follows the link to the node itself; only the device number is compared, so
        // another name for the same device still matches.
        if (fstatat(dirfd(fds), entry->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == device) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

template <typename F> void ForEachProcess(F&& visit)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return;
    while (const dirent* entry = readdir(proc)) {
        if (IsNumber(entry->d_name) && !visit(entry->d_name))
            break;
    }
    closedir(proc);
}

} // namespace

qint64 OwnProcessId()
{
    return getpid();
}

bool ProcessAlive(qint64 pid)
{
    // EPERM: it lives, under another account.
    return pid > 0 && pid <= qint64(0x7fffffff) && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString ProcessName(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    const QString comm = QString::fromLocal8Bit(ReadSmallFile(base + "comm")).trimmed();
    // A long name is cut short there; the command line has it whole.
    if (comm.size() >= CommLength) {
        const QByteArray cmdline = ReadSmallFile(base + "cmdline");
        // Arguments are separated by NUL bytes; the first one is the program's path, and fileName
        // keeps its last part.
        const qsizetype end = cmdline.indexOf('\0');
        const QByteArray first = end < 0 ? cmdline : cmdline.left(end);
        const QString program = QFileInfo(QString::fromLocal8Bit(first)).fileName();
        // Example: comm "very-long-progr" and argv[0] "/usr/bin/very-long-program" give
        // "very-long-program"; a first argument that does not start with comm leaves comm as the
        // answer.
        if (program.startsWith(comm))
            return program;
    }
    return comm;
}

bool ProcessRunning(const QString& name)
{
    bool running = false;
    ForEachProcess([&](const char* pid) {
        // Returning false at the first match stops the walk, so running ends true only when a
        // process matched.
        running = ProcessName(QByteArray(pid).toLongLong()) == name;
        return !running;
    });
    return running;
}

TDeviceUsers ProcessesUsingDevice(const QString& path)
{
    TDeviceUsers users;
    TStat device{};
    const QByteArray local = QFile::encodeName(path);
    // A regular file, a folder or a missing path gives no pids and Hidden false.
    if (stat(local.constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return users;
    ForEachProcess([&](const char* pid) {
        const QByteArray fdPath = QByteArray("/proc/") + pid + "/fd";
        const int fdDir = open(fdPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0) {
            // A process that ended meanwhile is no holder; one we may not
            // look into might be.
            if (errno == EACCES || errno == EPERM)
                users.Hidden = true;
            return true;
        }
        if (HoldsDevice(fdDir, device.st_rdev))
            users.Pids.push_back(QByteArray(pid).toLongLong());
        return true;
    });
    return users;
}

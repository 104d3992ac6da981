#include "link/PortDiagnosis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

QString ProcessName(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    const QString comm = QString::fromLocal8Bit(ReadSmallFile(base + "comm")).trimmed();
    // A long name is cut short there; the command line has it whole.
    if (comm.size() >= CommLength) {
        const QByteArray cmdline = ReadSmallFile(base + "cmdline");
        const qsizetype end = cmdline.indexOf('\0');
        const QByteArray first = end < 0 ? cmdline : cmdline.left(end);
        const QString program = QFileInfo(QString::fromLocal8Bit(first)).fileName();
        if (program.startsWith(comm))
            return program;
    }
    return comm;
}

bool IsNumber(const char* name)
{
    return *name != '\0' &&
           std::all_of(name, name + strlen(name), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether one of the process's open files is the device.
bool HoldsDevice(int fdDir, dev_t device)
{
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
        const ssize_t length = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
        if (length < 5 || strncmp(target, "/dev/", 5) != 0)
            continue;
        TStat st{};
        if (fstatat(dirfd(fds), entry->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == device) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The lock file our serial layer keeps beside an open port, in the first of
// these folders that holds one.
std::vector<TPortHolder> LockFileHolders(const QStringList& paths)
{
    static const QStringList folders = {QStringLiteral("/var/lock"),
                                        QStringLiteral("/etc/locks"),
                                        QStringLiteral("/var/spool/locks"),
                                        QStringLiteral("/var/spool/uucp"),
                                        QStringLiteral("/tmp"),
                                        QStringLiteral("/var/tmp"),
                                        QStringLiteral("/var/lock/lockdev"),
                                        QStringLiteral("/run/lock"),
                                        QDir::tempPath()};
    std::vector<TPortHolder> holders;
    for (const QString& path : paths) {
        QString name = path.startsWith(QStringLiteral("/dev/")) ? path.mid(5) : path;
        name.replace(u'/', u'_');
        for (const QString& folder : folders) {
            const QString lockPath = folder + QStringLiteral("/LCK..") + name;
            if (!QFileInfo::exists(lockPath))
                continue;
            qint64 pid = 0;
            QString host;
            QString application;
            if (QLockFile(lockPath).getLockInfo(&pid, &host, &application) &&
                (host.isEmpty() || host == QSysInfo::machineHostName()) && ProcessAlive(pid)) {
                QString program = ProcessName(pid);
                if (program.isEmpty())
                    program = application;
                holders.push_back(TPortHolder{pid, program});
            }
            break;
        }
    }
    return holders;
}

bool ProcessRunning(const QString& name)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    bool running = false;
    while (const dirent* entry = readdir(proc)) {
        if (IsNumber(entry->d_name) &&
            ProcessName(QByteArray(entry->d_name).toLongLong()) == name) {
            running = true;
            break;
        }
    }
    closedir(proc);
    return running;
}

QString GroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// The user the program runs as, and whether the account (not this login) is
// in the group.
void DescribeUser(gid_t group, TOpenFailure& failure)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        failure.User = QString::number(geteuid());
        return;
    }
    failure.User = QString::fromLocal8Bit(found->pw_name);
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(size_t(std::max(count, 0)));
    failure.UserInGroup = std::find(groups.begin(), groups.end(), group) != groups.end();
}

QString HolderText(const TPortHolder& holder, qint64 ownPid)
{
    const QString program = holder.Pid == ownPid ? QStringLiteral("this program") : holder.Program;
    return QStringLiteral("%1 (process %2)").arg(program).arg(holder.Pid);
}

bool IsModemManager(const TPortHolder& holder)
{
    return holder.Program.compare(QStringLiteral("ModemManager"), Qt::CaseInsensitive) == 0;
}

} // namespace

TPortHolders FindPortHolders(const QString& path)
{
    TPortHolders holders;
    TStat device{};
    const QByteArray local = QFile::encodeName(path);
    if (stat(local.constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return holders;

    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            if (!IsNumber(entry->d_name))
                continue;
            const QByteArray fdPath = QByteArray("/proc/") + entry->d_name + "/fd";
            const int fdDir = open(fdPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fdDir < 0) {
                // A process that ended meanwhile is no holder; one we may not
                // look into might be.
                if (errno == EACCES || errno == EPERM)
                    holders.Hidden = true;
                continue;
            }
            if (HoldsDevice(fdDir, device.st_rdev)) {
                const qint64 pid = QByteArray(entry->d_name).toLongLong();
                holders.Found.push_back(TPortHolder{pid, ProcessName(pid)});
            }
        }
        closedir(proc);
    }

    QStringList names{path};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != path)
        names.append(canonical);
    for (const TPortHolder& holder : LockFileHolders(names)) {
        if (std::find_if(holders.Found.begin(), holders.Found.end(), [&](const TPortHolder& h) {
                return h.Pid == holder.Pid;
            }) == holders.Found.end())
            holders.Found.push_back(holder);
    }
    return holders;
}

TOpenFailure ExamineOpenFailure(QSerialPort::SerialPortError error, const QString& systemText,
                                const QString& path)
{
    TOpenFailure failure;
    failure.Path = path;
    failure.SystemText = systemText;
    failure.OwnPid = getpid();

    const QByteArray local = QFile::encodeName(path);
    TStat st{};
    if (stat(local.constData(), &st) != 0 || error == QSerialPort::DeviceNotFoundError) {
        failure.Kind = ofMissing;
        failure.BrailleServiceRunning = ProcessRunning(QStringLiteral("brltty"));
        return failure;
    }
    if (error != QSerialPort::PermissionError ||
        systemText.contains(QStringLiteral("creating lock file"))) {
        failure.Kind = ofOther;
        return failure;
    }
    // Denied access to the node comes before anyone holding it: that has to
    // be set right either way.
    if (faccessat(AT_FDCWD, local.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        failure.Kind = ofNoPermission;
        failure.Group = GroupName(st.st_gid);
        failure.GroupMayUse =
            st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        DescribeUser(st.st_gid, failure);
        return failure;
    }
    failure.Kind = ofBusy;
    failure.Holders = FindPortHolders(path);
    return failure;
}

QString OpenFailureText(const TOpenFailure& failure)
{
    const QString& path = failure.Path;
    const QString system = failure.SystemText.isEmpty()
                               ? QString()
                               : QStringLiteral(" (") + failure.SystemText + QStringLiteral(")");
    QString text;
    switch (failure.Kind) {
    case ofMissing:
        text = QStringLiteral("Port %1 does not exist%2. Plug in the unit, or pick another port "
                              "in Setup, on the Connection page.")
                   .arg(path, system);
        if (failure.BrailleServiceRunning)
            text += QStringLiteral(
                " The braille display service brltty is running, and it takes some USB serial "
                "adapters for itself: if no braille display is used on this computer, remove it "
                "with \"sudo apt remove brltty\" and plug the unit in again.");
        return text;

    case ofNoPermission:
        text = QStringLiteral("No permission to open port %1%2.").arg(path, system);
        if (failure.Group.isEmpty() || !failure.GroupMayUse)
            return text + QStringLiteral(" Ask the administrator of this computer for read and "
                                         "write access to the port.");
        if (failure.UserInGroup)
            return text + QStringLiteral(" The port belongs to the group %1, and the user %2 is "
                                         "in it, but this login began before the user joined "
                                         "it: log out and log in again.")
                              .arg(failure.Group, failure.User);
        return text + QStringLiteral(" The port belongs to the group %1, and the user %2 is not "
                                     "in it. Join the group with the command \"sudo usermod -aG "
                                     "%1 %2\", then log out and log in again.")
                          .arg(failure.Group, failure.User);

    case ofBusy: {
        text = QStringLiteral("Port %1 is in use by another program%2.").arg(path, system);
        const std::vector<TPortHolder>& found = failure.Holders.Found;
        if (found.empty()) {
            if (failure.Holders.Hidden)
                return text + QStringLiteral(" Which program holds it cannot be seen from this "
                                             "account; close the other programs that use serial "
                                             "ports and connect again.");
            return text + QStringLiteral(" Which program held it could not be found; connect "
                                         "again.");
        }
        QStringList names;
        for (const TPortHolder& holder : found)
            names.append(HolderText(holder, failure.OwnPid));
        text += QStringLiteral(" It is held by ") + names.join(QStringLiteral(", ")) +
                QStringLiteral(".");
        const bool modemManager = std::any_of(found.begin(), found.end(), IsModemManager);
        const bool others = std::any_of(found.begin(), found.end(), [&](const TPortHolder& h) {
            return !IsModemManager(h) && h.Pid != failure.OwnPid;
        });
        if (others)
            text += QStringLiteral(" Close that program and connect again.");
        if (modemManager)
            text += QStringLiteral(" ModemManager looks at every new serial device for a modem: "
                                   "wait a few seconds and connect again. If it keeps the port, "
                                   "stop it with \"sudo systemctl stop ModemManager\".");
        return text;
    }

    case ofOther:
        break;
    }
    return QStringLiteral("Port %1 cannot be opened%2.").arg(path, system);
}

QString SharedPortText(const QString& path)
{
    const TPortHolders holders = FindPortHolders(path);
    const qint64 own = getpid();
    QStringList names;
    for (const TPortHolder& holder : holders.Found) {
        if (holder.Pid != own)
            names.append(HolderText(holder, own));
    }
    if (names.isEmpty())
        return {};
    return QStringLiteral("Port %1 is also open in %2, which may take the unit's answers: close "
                          "it and connect again.")
        .arg(path, names.join(QStringLiteral(", ")));
}

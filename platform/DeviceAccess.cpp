/*
 * Examines a device node to explain whether this process may read and write it.
 * ExamineDeviceAccess stats the node and asks the system for a read-write check. It then records
 * the owning group's number, name and mode bits, and whether the running process and the effective
 * user's account belong to that group. The two static helpers each answer one of those membership
 * questions. When stat fails, the returned value keeps its defaults, with Exists false.
 */
#include "platform/DeviceAccess.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using TStat = struct stat;

bool ProcessHasGroup(gid_t group)
{
    // The effective group counts as well, since getgroups need not list it.
    if (getegid() == group)
        return true;
    // A first call with size 0 returns how many supplementary groups there are, and the second
    // fills the vector; resizing to max(got, 0) keeps only the entries written, or none when the
    // second call fails.
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    groups.resize(size_t(std::max(got, 0)));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The user the program runs as, and whether the account is in the group.
void DescribeUser(gid_t group, TDeviceAccess& access)
{
    // When the account cannot be looked up, User becomes the numeric uid and AccountInGroup stays
    // false.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        access.User = QString::number(geteuid());
        return;
    }
    access.User = QString::fromLocal8Bit(found->pw_name);
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // With more than 64 groups, getgrouplist returns -1 and sets count to the number needed, so
    // the second try fits; a second failure leaves the list empty.
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(size_t(std::max(count, 0)));
    access.AccountInGroup = std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

QString GroupNameOf(unsigned groupId)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid_t(groupId), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
        return QString::fromLocal8Bit(found->gr_name);
    return {};
}

TDeviceAccess ExamineDeviceAccess(const QString& path)
{
    TDeviceAccess access;
    const QByteArray local = QFile::encodeName(path);
    TStat st{};
    if (stat(local.constData(), &st) != 0)
        return access;
    access.Exists = true;
    // AT_EACCESS checks with the effective ids. Only a permission refusal (EACCES or EPERM) sets
    // Denied; other failures leave it false.
    access.Denied = faccessat(AT_FDCWD, local.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
                    (errno == EACCES || errno == EPERM);
    access.GroupId = st.st_gid;
    access.GroupName = GroupNameOf(st.st_gid);
    // Both group bits must be set, and group 0 never counts: mode 0660 with group 20 gives true,
    // while 0640 gives false.
    access.GroupMayUse =
        st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // This uses the running process's credentials, while DescribeUser reads the account records,
    // so the two differ until a new login.
    access.ProcessInGroup = ProcessHasGroup(st.st_gid);
    DescribeUser(st.st_gid, access);
    return access;
}

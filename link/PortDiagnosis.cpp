/*
 * Turns a failed serial-port open into a diagnosis, and the diagnosis into a sentence for the
 * operator. ExamineOpenFailure sorts the failure into missing, no permission, busy or other. It
 * records what that case needs: access facts about the device node, the processes holding it, and
 * whether brltty or ModemManager runs. OpenFailureText works from that record alone, so finding
 * the facts and wording them stay apart. FindPortHolders merges processes that have the device
 * open with those named in lock files, and SharedPortText reuses it to name other processes
 * holding a port that did open.
 */
#include "link/PortDiagnosis.h"

#include "platform/DeviceAccess.h"
#include "platform/PortLock.h"
#include "platform/Processes.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

const QString ModemManagerName = QStringLiteral("ModemManager");

// The process running this code is shown as "this program", not by its program name: with ownPid
// 4711, a holder with Pid 4711 reads "this program (process 4711)".
QString HolderText(const TPortHolder& holder, qint64 ownPid)
{
    const QString program = holder.Pid == ownPid ? QStringLiteral("this program") : holder.Program;
    return QStringLiteral("%1 (process %2)").arg(program).arg(holder.Pid);
}

bool IsModemManager(const TPortHolder& holder)
{
    // Case-insensitive, so a process listed as "modemmanager" matches too.
    return holder.Program.compare(ModemManagerName, Qt::CaseInsensitive) == 0;
}

// Cases are tried in order: the group may not use the port, the group has no name, the login
// already has the group, the account joined after this login began, and the account is not in the
// group. Each text starts with a blank because it is appended to a finished sentence.
QString NoPermissionHint(const TOpenFailure& failure)
{
    const QString askAdministrator = QStringLiteral(
        " Ask the administrator of this computer for read and write access to the port.");
    if (!failure.GroupMayUse)
        return askAdministrator;
    if (failure.Group.isEmpty())
        return QStringLiteral(" The port belongs to the group number %1, which has no name on "
                              "this computer.")
                   .arg(failure.GroupId) +
               askAdministrator;
    if (failure.LoginHasGroup)
        return QStringLiteral(" The port belongs to the group %1, and the user %2 is in it and "
                              "has it in this login, yet the system refuses the access.")
                   .arg(failure.Group, failure.User) +
               askAdministrator;
    if (failure.UserInGroup)
        return QStringLiteral(" The port belongs to the group %1, and the user %2 is in it, but "
                              "this login began before the user joined it: log out and log in "
                              "again.")
            .arg(failure.Group, failure.User);
    return QStringLiteral(" The port belongs to the group %1, and the user %2 is not in it. Join "
                          "the group with the command \"sudo usermod -aG %1 %2\", then log out "
                          "and log in again.")
        .arg(failure.Group, failure.User);
}

} // namespace

TPortHolders FindPortHolders(const QString& path)
{
    TPortHolders holders;
    const TDeviceUsers users = ProcessesUsingDevice(path);
    // Hidden tells the wording later that some processes could not be looked at from this account,
    // so an empty list does not mean nobody holds the port.
    holders.Hidden = users.Hidden;
    for (const qint64 pid : users.Pids)
        holders.Found.push_back(TPortHolder{pid, ProcessName(pid)});
    // A lock-file holder whose process id is already in the list is not added a second time.
    for (const TPortLockHolder& lock : PortLockHolders(path)) {
        if (std::none_of(holders.Found.begin(), holders.Found.end(),
                         [&](const TPortHolder& h) { return h.Pid == lock.Pid; }))
            holders.Found.push_back(TPortHolder{lock.Pid, lock.Program});
    }
    return holders;
}

TOpenFailure ExamineOpenFailure(QSerialPort::SerialPortError error, const QString& systemText,
                                const QString& path)
{
    TOpenFailure failure;
    failure.Path = path;
    failure.SystemText = systemText;
    failure.OwnPid = OwnProcessId();

    const TDeviceAccess access = ExamineDeviceAccess(path);
    // Either a node that is not there or the serial layer's own not-found error counts as missing.
    if (!access.Exists || error == QSerialPort::DeviceNotFoundError) {
        failure.Kind = ofMissing;
        failure.BrailleServiceRunning = ProcessRunning(QStringLiteral("brltty"));
        return failure;
    }
    // Only a permission error that is not about creating a lock file goes on to the permission or
    // busy cases; everything else, the lock-file failure included, becomes ofOther.
    if (error != QSerialPort::PermissionError ||
        systemText.contains(QStringLiteral("creating lock file"))) {
        failure.Kind = ofOther;
        return failure;
    }
    // Denied access to the node comes before anyone holding it: that has to
    // be set right either way.
    if (access.Denied) {
        failure.Kind = ofNoPermission;
        failure.Group = access.GroupName;
        failure.GroupId = access.GroupId;
        failure.GroupMayUse = access.GroupMayUse;
        failure.User = access.User;
        failure.UserInGroup = access.AccountInGroup;
        failure.LoginHasGroup = access.ProcessInGroup;
        return failure;
    }
    // A permission error on a node this account may use is taken to mean another process holds the
    // port.
    failure.Kind = ofBusy;
    failure.Holders = FindPortHolders(path);
    // Its process belongs to the system: this account may not see it hold
    // the port, but can see that it runs.
    failure.ModemManagerRunning = ProcessRunning(ModemManagerName);
    return failure;
}

QString OpenFailureText(const TOpenFailure& failure)
{
    const QString& path = failure.Path;
    // The system's text is added in parentheses only when there is one, so an empty text leaves no
    // "()" in the sentence.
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
        return QStringLiteral("No permission to open port %1%2.").arg(path, system) +
               NoPermissionHint(failure);

    case ofBusy: {
        text = QStringLiteral("Port %1 is in use by another program%2.").arg(path, system);
        const std::vector<TPortHolder>& found = failure.Holders.Found;
        const bool modemManagerSeen = std::any_of(found.begin(), found.end(), IsModemManager);
        const QString modemHint = QStringLiteral(
            " ModemManager looks at every new serial device for a modem: wait a few seconds and "
            "connect again. If it keeps the port, stop it with \"sudo systemctl stop "
            "ModemManager\".");
        // With no holder found, ModemManager is blamed first when it runs, then the account's
        // limited view, and otherwise the message only says to connect again.
        if (found.empty()) {
            if (failure.ModemManagerRunning)
                return text +
                       QStringLiteral(" ModemManager is running on this computer and may hold "
                                      "it.") +
                       modemHint;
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
        // "Close that program" is added only when some holder is neither ModemManager nor this
        // process.
        const bool others = std::any_of(found.begin(), found.end(), [&](const TPortHolder& h) {
            return !IsModemManager(h) && h.Pid != failure.OwnPid;
        });
        if (others)
            text += QStringLiteral(" Close that program and connect again.");
        if (modemManagerSeen)
            text += modemHint;
        else if (failure.ModemManagerRunning && failure.Holders.Hidden)
            text += QStringLiteral(" ModemManager is running on this computer and may hold it "
                                   "too.") +
                    modemHint;
        return text;
    }

    case ofOther:
        break;
    }
    // ofOther ends up here, and so does any Kind the switch does not return for.
    return QStringLiteral("Port %1 cannot be opened%2.").arg(path, system);
}

QString SharedPortText(const QString& path)
{
    const TPortHolders holders = FindPortHolders(path);
    const qint64 own = OwnProcessId();
    QStringList names;
    for (const TPortHolder& holder : holders.Found) {
        if (holder.Pid != own)
            names.append(HolderText(holder, own));
    }
    // Empty when no process other than this one holds the port.
    if (names.isEmpty())
        return {};
    return QStringLiteral("Port %1 is also open in %2, which may take the unit's answers: close "
                          "it and connect again.")
        .arg(path, names.join(QStringLiteral(", ")));
}

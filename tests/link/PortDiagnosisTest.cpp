// Why a port does not open, told with the fix: real conditions where a test
// can make them (a missing path, a port held by another process, a device
// this account may not use), and a table of cases for the texts.
#include "link/PortDiagnosis.h"
#include "link/ComPort.h"
#include "link/SerialPort.h"

#include "fixtures/Unprivileged.h"
#include "platform/PortLock.h"
#include "platform/Processes.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose device nobody holds open: only the master side,
// kept by the test.
class TPty
{
public:
    // The slave side is closed at once, so only the master is held and the device path is free for
    // the port under test; if openpty fails, m_path stays empty, which the tests check before use.
    TPty()
    {
        int slave = -1;
        char name[128] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            close(slave);
            m_path = QString::fromLocal8Bit(name);
        }
    }
    ~TPty()
    {
        if (m_master >= 0)
            close(m_master);
    }
    // A copy would close the same master descriptor twice.
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    const QString& Path() const { return m_path; }
    // The C calls chown, chmod and symlink need the path in local 8-bit encoding.
    QByteArray LocalPath() const { return m_path.toLocal8Bit(); }

private:
    int m_master = -1;
    QString m_path;
};

// Another program holding the device open, in one of port_holder's modes.
class THolder
{
public:
    THolder(const QString& mode, const QString& path)
    {
        // PORT_HOLDER is the helper program's path; it gets the mode and the device path as
        // arguments.
        m_process.start(QStringLiteral(PORT_HOLDER), {mode, path});
        // Ready only when the helper started within 10 s, wrote a line within 10 s, and that line
        // trimmed is exactly "ready"; tests assert this before relying on the hold.
        m_ready = m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000) &&
                  m_process.readLine().trimmed() == "ready";
    }
    ~THolder()
    {
        // Closing its standard input lets the helper end; if it has not finished in 10 s, it is
        // killed and waited for again.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    bool Ready() const { return m_ready; }
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_ready = false;
};

// Returns the message of the EComError that Open throws, or an empty string when Open succeeds;
// any other exception passes through to the test.
QString OpenError(const QString& path)
{
    TComPort port;
    port.SetDeviceName(path);
    try {
        port.Open();
    } catch (const EComError& e) {
        return e.Message();
    }
    return {};
}

// For checks in an unprivileged child, which can only answer yes or no: the
// text it got goes to the test's output when it is not the one expected.
bool Matches(const QString& text, const QString& expected)
{
    if (text == expected)
        return true;
    std::fprintf(stderr, "got:      %s\nexpected: %s\n", qPrintable(text), qPrintable(expected));
    return false;
}

const QString PickAnother =
    QStringLiteral("Plug in the unit, or pick another port in Setup, on the Connection page.");

} // namespace

TEST(OpenFailure, MissingPathSaysPlugInOrPickAnother)
{
    QTemporaryDir dir;
    // A name inside a fresh temporary folder, so it surely does not exist.
    const QString path = dir.path() + "/ttyECM";
    const QString text = OpenError(path);
    EXPECT_TRUE(text.startsWith("Port " + path + " does not exist (")) << text.toStdString();
    EXPECT_TRUE(text.contains(PickAnother)) << text.toStdString();

    // A link in /dev/serial/by-id left behind by an unplugged adapter.
    const QString link = dir.path() + "/usb-FTDI_FT232R_A9X3K2-if00-port0";
    // A dangling link: the link exists but its target does not, and the text must name the link
    // path as given.
    ASSERT_EQ(symlink("/dev/ttyECMGone", link.toLocal8Bit().constData()), 0);
    EXPECT_TRUE(OpenError(link).startsWith("Port " + link + " does not exist ("));
}

TEST(OpenFailure, PortHeldBySerialProgramNamesIt)
{
    TPty pty;
    ASSERT_FALSE(pty.Path().isEmpty());
    // In "serial" mode the helper takes the port with a lock, so our open fails on the lock before
    // the device is touched.
    THolder holder("serial", pty.Path());
    ASSERT_TRUE(holder.Ready());
    // Our serial layer finds the other program's lock first.
    const QString expected =
        QStringLiteral("Port %1 is in use by another program (Permission error while locking the "
                       "device). It is held by port_holder (process %2). Close that program and "
                       "connect again.")
            .arg(pty.Path())
            .arg(holder.Pid());
    EXPECT_EQ(OpenError(pty.Path()), expected);

    // The holder search finds exactly the helper, by process id and program name.
    const TPortHolders holders = FindPortHolders(pty.Path());
    ASSERT_EQ(holders.Found.size(), 1u);
    EXPECT_EQ(holders.Found[0], (TPortHolder{holder.Pid(), "port_holder"}));
}

TEST(OpenFailure, PlainOpenElsewhereDoesNotStopUsButIsNamed)
{
    TPty pty;
    THolder holder("plain", pty.Path());
    ASSERT_TRUE(holder.Ready());
    // Without a lock or exclusive mode the device opens for both programs,
    // and both read from it.
    TComPort port;
    port.SetDeviceName(pty.Path());
    // In "plain" mode the open succeeds, and only SharedPortText tells of the other program.
    EXPECT_NO_THROW(port.Open());
    EXPECT_EQ(SharedPortText(pty.Path()),
              QStringLiteral("Port %1 is also open in port_holder (process %2), which may take "
                             "the unit's answers: close it and connect again.")
                  .arg(pty.Path())
                  .arg(holder.Pid()));
    port.Close();
}

TEST(OpenFailure, OwnHoldIsNoOtherProgram)
{
    TPty pty;
    // A fresh pseudo-terminal has no holder, since the test keeps only its master side.
    EXPECT_TRUE(FindPortHolders(pty.Path()).Found.empty());
    EXPECT_EQ(SharedPortText(pty.Path()), QString());
    TComPort first;
    first.SetDeviceName(pty.Path());
    // Outside a try: an EComError here fails the test through gtest's exception handling.
    first.Open();
    const TPortHolders holders = FindPortHolders(pty.Path());
    ASSERT_EQ(holders.Found.size(), 1u);
    // The search finds this process as the holder, yet SharedPortText stays empty, and a second
    // open names this program instead of another.
    EXPECT_EQ(holders.Found[0].Pid, qint64(getpid()));
    EXPECT_EQ(SharedPortText(pty.Path()), QString());
    EXPECT_TRUE(
        OpenError(pty.Path())
            .endsWith(QStringLiteral("It is held by this program (process %1).").arg(getpid())));
}

TEST(OpenFailure, BusyPortSeenFromAnotherAccount)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the device to another account";
    // An exclusive open by a program of root, tried by an ordinary account:
    // the kernel says busy, and that account cannot look into root's files.
    TPty pty;
    // The device goes to account 65534, so the exclusive hold below is by root on a device the
    // unprivileged child could otherwise use.
    ASSERT_EQ(chown(pty.LocalPath().constData(), 65534, 65534), 0);
    {
        // Scoped so the exclusive holder has ended before the serial holder below opens the same
        // device.
        THolder holder("exclusive", pty.Path());
        ASSERT_TRUE(holder.Ready());
        const QString expected =
            QStringLiteral("Port %1 is in use by another program (Device or resource busy). "
                           "Which program holds it cannot be seen from this account; close the "
                           "other programs that use serial ports and connect again.")
                .arg(pty.Path());
        // AsUnprivilegedUser runs the lambda under another account and passes back only its yes or
        // no, so Matches prints the text on a mismatch.
        EXPECT_TRUE(AsUnprivilegedUser([&] { return Matches(OpenError(pty.Path()), expected); }));
    }
    // A program on our serial layer leaves its process id in its lock file,
    // which every account can read.
    THolder holder("serial", pty.Path());
    ASSERT_TRUE(holder.Ready());
    const QString expected =
        QStringLiteral("Port %1 is in use by another program (Permission error while locking the "
                       "device). It is held by port_holder (process %2). Close that program and "
                       "connect again.")
            .arg(pty.Path())
            .arg(holder.Pid());
    EXPECT_TRUE(AsUnprivilegedUser([&] { return Matches(OpenError(pty.Path()), expected); }));
}

TEST(OpenFailure, NoPermissionNamesGroupUserAndCommand)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the device to a group";
    // Both lookups return null when the group or account does not exist; the test then skips
    // instead of failing.
    const group* dialout = getgrnam("dialout");
    const passwd* nobody = getpwuid(65534);
    if (dialout == nullptr || nobody == nullptr)
        GTEST_SKIP() << "no dialout group or no account 65534";
    const QString user = QString::fromLocal8Bit(nobody->pw_name);
    TPty pty;
    ASSERT_EQ(chown(pty.LocalPath().constData(), 0, dialout->gr_gid), 0);
    // With owner root, group dialout and mode 0660, only root and members of dialout may read and
    // write.
    ASSERT_EQ(chmod(pty.LocalPath().constData(), 0660), 0);
    const QString expected =
        QStringLiteral("No permission to open port %1 (Permission denied). The port belongs to "
                       "the group dialout, and the user %2 is not in it. Join the group with the "
                       "command \"sudo usermod -aG dialout %2\", then log out and log in again.")
            .arg(pty.Path(), user);
    EXPECT_TRUE(AsUnprivilegedUser([&] { return Matches(OpenError(pty.Path()), expected); }));

    // The same text reaches the communication log's open failure, and the
    // window asks the port for it.
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        // No log is given; the check is that bOpen fails and LastOpenError carries the same text
        // as EComError.
        TSerialPort port(nullptr);
        return !port.bOpen(pty.Path()) && Matches(port.LastOpenError(), expected);
    }));
}

TEST(OpenFailure, OpenThatWorksLeavesNoError)
{
    TPty pty;
    TSerialPort port(nullptr);
    EXPECT_FALSE(port.bOpen(pty.Path() + "-gone"));
    EXPECT_TRUE(port.LastOpenError().startsWith("Port " + pty.Path() + "-gone does not exist"));
    EXPECT_TRUE(port.bOpen(pty.Path()));
    EXPECT_EQ(port.LastOpenError(), QString());
}

TEST(OpenFailure, TextNamesCauseAndFix)
{
    const QString path = "/dev/ttyUSB0";
    // Each case shares the path and OwnPid 7000, so a holder with id 7000 is this program, as in
    // the "this program" case.
    auto failure = [&](TOpenFailureKind kind, const char* system) {
        TOpenFailure f;
        f.Kind = kind;
        f.Path = path;
        f.SystemText = QString::fromLatin1(system);
        f.OwnPid = 7000;
        return f;
    };
    // GroupMayUse and UserInGroup choose the permission text: join the group, log in again, or ask
    // the administrator.
    auto denied = [&](const char* group, const char* user, bool groupMayUse, bool inGroup) {
        TOpenFailure f = failure(ofNoPermission, "Permission denied");
        f.Group = QString::fromLatin1(group);
        f.User = QString::fromLatin1(user);
        f.GroupMayUse = groupMayUse;
        f.UserInGroup = inGroup;
        return f;
    };
    // Found lists visible holders; Hidden marks holders the account cannot see.
    auto busy = [&](std::vector<TPortHolder> found, bool hidden, const char* system) {
        TOpenFailure f = failure(ofBusy, system);
        f.Holders.Found = std::move(found);
        f.Holders.Hidden = hidden;
        return f;
    };
    TOpenFailure braille = failure(ofMissing, "No such file or directory");
    braille.BrailleServiceRunning = true;
    const QString modemHint =
        " ModemManager looks at every new serial device for a modem: wait a few seconds and "
        "connect again. If it keeps the port, stop it with \"sudo systemctl stop ModemManager\".";

    // An empty group name with GroupId 4242 gives the "group number 4242" text and no usermod
    // command.
    TOpenFailure nameless = denied("", "alice", true, false);
    nameless.GroupId = 4242;
    TOpenFailure loginHasIt = denied("dialout", "alice", true, true);
    loginHasIt.LoginHasGroup = true;
    // ModemManager running with only hidden holders: it is named as the likely holder.
    TOpenFailure modemHidden = busy({}, true, "Device or resource busy");
    modemHidden.ModemManagerRunning = true;
    // Visible holder and nothing hidden: ModemManager is not mentioned at all.
    TOpenFailure modemBeside = busy({{4410, "minicom"}}, false, "Device or resource busy");
    modemBeside.ModemManagerRunning = true;
    // Visible holder and hidden ones too: the holder is named, and ModemManager "may hold it too",
    // with the hint.
    TOpenFailure modemPartly = busy({{4410, "minicom"}}, true, "Device or resource busy");
    modemPartly.ModemManagerRunning = true;

    struct Case
    {
        const char* name;
        TOpenFailure failure;
        QString text;
    };
    // Traces through OpenFailureText: "locked by a second copy" has Hidden but a found holder and
    // no ModemManager, so only the holder is named; a holder named ModemManager gets the hint
    // instead of "Close that program", and with a second holder both; "this program" ends after
    // the process id; Hidden with nobody found says the holder cannot be seen, without Hidden that
    // it could not be found; an empty SystemText drops the parentheses.
    const Case cases[] = {
        {"missing", failure(ofMissing, "No such file or directory"),
         "Port /dev/ttyUSB0 does not exist (No such file or directory). " + PickAnother},
        {"missing while brltty runs", braille,
         "Port /dev/ttyUSB0 does not exist (No such file or directory). " + PickAnother +
             " The braille display service brltty is running, and it takes some USB serial "
             "adapters for itself: if no braille display is used on this computer, remove it "
             "with \"sudo apt remove brltty\" and plug the unit in again."},
        {"not in the group", denied("dialout", "alice", true, false),
         "No permission to open port /dev/ttyUSB0 (Permission denied). The port belongs to the "
         "group dialout, and the user alice is not in it. Join the group with the command \"sudo "
         "usermod -aG dialout alice\", then log out and log in again."},
        {"another group and user", denied("uucp", "field-tech", true, false),
         "No permission to open port /dev/ttyUSB0 (Permission denied). The port belongs to the "
         "group uucp, and the user field-tech is not in it. Join the group with the command "
         "\"sudo usermod -aG uucp field-tech\", then log out and log in again."},
        {"joined but not logged in again", denied("dialout", "alice", true, true),
         "No permission to open port /dev/ttyUSB0 (Permission denied). The port belongs to the "
         "group dialout, and the user alice is in it, but this login began before the user "
         "joined it: log out and log in again."},
        {"group may not use it", denied("root", "alice", false, false),
         "No permission to open port /dev/ttyUSB0 (Permission denied). Ask the administrator of "
         "this computer for read and write access to the port."},
        {"group unknown", denied("", "alice", false, false),
         "No permission to open port /dev/ttyUSB0 (Permission denied). Ask the administrator of "
         "this computer for read and write access to the port."},
        {"group without a name", nameless,
         "No permission to open port /dev/ttyUSB0 (Permission denied). The port belongs to the "
         "group number 4242, which has no name on this computer. Ask the administrator of this "
         "computer for read and write access to the port."},
        {"login has the group already", loginHasIt,
         "No permission to open port /dev/ttyUSB0 (Permission denied). The port belongs to the "
         "group dialout, and the user alice is in it and has it in this login, yet the system "
         "refuses the access. Ask the administrator of this computer for read and write access "
         "to the port."},
        {"ModemManager runs out of sight", modemHidden,
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). ModemManager "
         "is running on this computer and may hold it." +
             modemHint},
        {"ModemManager runs beside a visible holder", modemBeside,
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). It is held "
         "by minicom (process 4410). Close that program and connect again."},
        {"ModemManager runs, holders partly hidden", modemPartly,
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). It is held "
         "by minicom (process 4410). Close that program and connect again. ModemManager is "
         "running on this computer and may hold it too." +
             modemHint},
        {"held by a terminal", busy({{4410, "minicom"}}, false, "Device or resource busy"),
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). It is held "
         "by minicom (process 4410). Close that program and connect again."},
        {"locked by a second copy",
         busy({{5123, "ecm"}}, true, "Permission error while locking the device"),
         "Port /dev/ttyUSB0 is in use by another program (Permission error while locking the "
         "device). It is held by ecm (process 5123). Close that program and connect again."},
        {"ModemManager", busy({{812, "ModemManager"}}, true, "Device or resource busy"),
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). It is held "
         "by ModemManager (process 812)." +
             modemHint},
        {"ModemManager and a terminal",
         busy({{812, "ModemManager"}, {4410, "screen"}}, false, "Device or resource busy"),
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). It is held "
         "by ModemManager (process 812), screen (process 4410). Close that program and connect "
         "again." +
             modemHint},
        {"this program", busy({{7000, "ecm"}}, false, "Permission error while locking the device"),
         "Port /dev/ttyUSB0 is in use by another program (Permission error while locking the "
         "device). It is held by this program (process 7000)."},
        {"holder out of sight", busy({}, true, "Device or resource busy"),
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). Which "
         "program holds it cannot be seen from this account; close the other programs that use "
         "serial ports and connect again."},
        {"holder gone", busy({}, false, "Device or resource busy"),
         "Port /dev/ttyUSB0 is in use by another program (Device or resource busy). Which "
         "program held it could not be found; connect again."},
        {"other failure", failure(ofOther, "Input/output error"),
         "Port /dev/ttyUSB0 cannot be opened (Input/output error)."},
        {"no system text", failure(ofOther, ""), "Port /dev/ttyUSB0 cannot be opened."},
    };
    // The case name is printed with any mismatch, and every case runs even when one fails.
    for (const Case& c : cases)
        EXPECT_EQ(OpenFailureText(c.failure), c.text) << c.name;
}

namespace {

// A process that lives until the test ends, under a program name of our choice.
class TNamedProcess
{
public:
    // /bin/sleep copied under the given name, so the running process carries that program name;
    // sleep 60 keeps it alive for the test, and it is killed in the destructor.
    TNamedProcess(const QString& folder, const QString& name)
    {
        const QString program = folder + "/" + name;
        QFile::copy("/bin/sleep", program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        m_process.start(program, {"60"});
        m_process.waitForStarted(10000);
    }
    ~TNamedProcess()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    TNamedProcess(const TNamedProcess&) = delete;
    TNamedProcess& operator=(const TNamedProcess&) = delete;
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// A process id that no process has now.
qint64 GonePid()
{
    QProcess process;
    process.start("/bin/true", {});
    process.waitForStarted(10000);
    const qint64 pid = process.processId();
    process.waitForFinished(10000);
    return pid;
}

// The ASSERT returns only from this helper, and the file is written out when it is destroyed.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // An absent file reads as "(missing)", so a comparison with an empty expected content still
    // fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QByteArray CommonLock(qint64 pid)
{
    // The process id right-justified in 10 characters and a newline: 4410 gives "      4410\n",
    // the same bytes as the "common" case in BothFormatsRead.
    return QByteArray::number(pid).rightJustified(10, ' ') + "\n";
}

// Lock folders of the test's own; the pseudo-terminal is reached through a
// link, as /dev/serial/by-id names an adapter.
class PortLocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath("lock1");
        QDir(m_dir.path()).mkpath("lock2");
        // Lock files go to two folders in the test's own directory, so no system lock folder is
        // touched; TearDown sets an empty list again.
        SetPortLockFolders({m_dir.filePath("lock1"), m_dir.filePath("lock2")});
        ASSERT_FALSE(m_pty.Path().isEmpty());
        m_link = m_dir.filePath("usb-FTDI_FT232R_A9X3K2-if00-port0");
        // The link, named like a /dev/serial/by-id entry, points at the pseudo-terminal, so the
        // tests can open the port by either path.
        ASSERT_EQ(symlink(m_pty.LocalPath().constData(), m_link.toLocal8Bit().constData()), 0);
        // Where cu and minicom lock the device: its own name.
        m_lockName = "LCK.." + m_pty.Path().mid(5).replace('/', '_');
    }
    void TearDown() override { SetPortLockFolders({}); }

    // The lock file of the device in folder 1 or 2, named after the device without "/dev/" and
    // with "/" as "_": "/dev/pts/3" gives "lockN/LCK..pts_3".
    QString LockIn(int folder) const
    {
        return m_dir.filePath(QStringLiteral("lock%1/").arg(folder) + m_lockName);
    }

    QTemporaryDir m_dir;
    TPty m_pty;
    QString m_link;
    QString m_lockName;
};

} // namespace

// A terminal program's lock in either format, in any lock folder, keeps the
// port from us whichever path leads to it; its file is left as it was.
TEST_F(PortLocks, AnotherProgramsLockIsHonoured)
{
    // A live process named minicom, so the locks below belong to a running program and are not
    // stale.
    TNamedProcess minicom(m_dir.path(), "minicom");
    struct Case
    {
        const char* name;
        int folder;
        QByteArray content;
    };
    const Case cases[] = {
        {"common format, first folder", 1, CommonLock(minicom.Pid())},
        {"common format, second folder", 2, CommonLock(minicom.Pid())},
        {"Qt's format", 2, QByteArray::number(minicom.Pid()) + "\nminicom\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(LockIn(c.folder), c.content);
        // The device's own name is found through the link as well, and each text names the path
        // that was given.
        for (const QString& path : {m_link, m_pty.Path()}) {
            const QString expected =
                QStringLiteral("Port %1 is in use by another program (Permission error while "
                               "locking the device). It is held by minicom (process %2). Close "
                               "that program and connect again.")
                    .arg(path)
                    .arg(minicom.Pid());
            EXPECT_EQ(OpenError(path), expected);
        }
        // A failed open must leave the other program's lock byte for byte.
        EXPECT_EQ(ReadFile(LockIn(c.folder)), c.content) << "another program's lock was touched";
        // Removed so each case starts with only its own lock.
        QFile::remove(LockIn(c.folder));
    }
}

// A lock whose process is gone holds nothing: the port opens, nobody is named.
TEST_F(PortLocks, LockOfAGoneProcessIsNoHolder)
{
    const qint64 gone = GonePid();
    // Guards against the id having been reused since GonePid returned.
    ASSERT_FALSE(ProcessAlive(gone));
    WriteFile(LockIn(2), CommonLock(gone));
    EXPECT_TRUE(FindPortHolders(m_link).Found.empty());
    EXPECT_TRUE(PortLockHolders(m_pty.Path()).empty());
    // The stale lock neither blocks the open nor leads to a holder text.
    EXPECT_EQ(OpenError(m_link), QString());
}

// Opened through a link, the port is locked under the device's own name in
// the common format, as other serial programs look for it, and the lock goes
// when the port closes.
TEST_F(PortLocks, OurLockUnderTheDevicesNameComesAndGoes)
{
    TComPort port;
    port.SetDeviceName(m_link);
    port.Open();
    // The lock is in the first folder under the device's name, not the link's.
    EXPECT_EQ(port.LockPath(), LockIn(1));
    EXPECT_EQ(ReadFile(LockIn(1)), CommonLock(getpid()));
    // Our own lock is no other program.
    EXPECT_EQ(SharedPortText(m_link), QString());
    port.Close();
    EXPECT_FALSE(QFile::exists(LockIn(1)));

    // A stale lock there is nobody's and is replaced.
    WriteFile(LockIn(1), CommonLock(GonePid()));
    port.Open();
    EXPECT_EQ(ReadFile(LockIn(1)), CommonLock(getpid()));
    // Replaced meanwhile by another program's: never removed.
    TNamedProcess other(m_dir.path(), "cu");
    // Overwriting our lock while the port is open: Close must then leave the file, since the id in
    // it is not ours.
    WriteFile(LockIn(1), CommonLock(other.Pid()));
    port.Close();
    EXPECT_EQ(ReadFile(LockIn(1)), CommonLock(other.Pid()));
}

TEST(PortLockFile, BothFormatsRead)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray content;
        std::optional<qint64> pid;
        QString program;
    };
    // The native four bytes of a 32-bit 4321 form the binary case.
    qint32 binary = 4321;
    // Empty content, text without a number and a zero id all read as no lock; the common and
    // binary formats carry no program name.
    const Case cases[] = {
        {"common", "      4410\n", 4410, ""},
        {"common without line end", "      4410", 4410, ""},
        {"Qt", "5123\necm\nfieldpc\n", 5123, "ecm"},
        {"binary", QByteArray(reinterpret_cast<const char*>(&binary), 4), 4321, ""},
        {"empty", "", std::nullopt, ""},
        {"garbage", "locked by me\n", std::nullopt, ""},
        {"zero", "         0\n", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("LCK..ttyUSB0");
        WriteFile(path, c.content);
        const std::optional<TPortLockFile> lock = ReadPortLockFile(path);
        // ASSERT here stops the loop, so a wrong presence is not followed by a read through an
        // empty optional.
        ASSERT_EQ(lock.has_value(), c.pid.has_value());
        if (lock) {
            EXPECT_EQ(lock->Pid, *c.pid);
            EXPECT_EQ(lock->Program, c.program);
        }
    }
    // The lock name drops "/dev/" and turns further slashes into underscores.
    EXPECT_EQ(PortLockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(PortLockName("/dev/pts/3"), "LCK..pts_3");
}

// Hints from real conditions an unprivileged account meets.
TEST(OpenFailure, AccessDeniedWithTheGroupOrWithoutItsName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the device away";
    TPty pty;
    // The account's own group may use the device, but the device is the
    // account's and its owner may not: joining a group would change nothing.
    ASSERT_EQ(chown(pty.LocalPath().constData(), 65534, 65534), 0);
    // Mode 0060 lets the group read and write but gives the owner nothing; the account owns the
    // device, so the owner's bits apply and its group membership does not help.
    ASSERT_EQ(chmod(pty.LocalPath().constData(), 0060), 0);
    const passwd* nobody = getpwuid(65534);
    const group* nogroup = getgrgid(65534);
    if (nobody == nullptr || nogroup == nullptr)
        GTEST_SKIP() << "no account or group 65534";
    const QString inGroup =
        QStringLiteral("No permission to open port %1 (Permission denied). The port belongs to "
                       "the group %2, and the user %3 is in it and has it in this login, yet the "
                       "system refuses the access. Ask the administrator of this computer for "
                       "read and write access to the port.")
            .arg(pty.Path(), QString::fromLocal8Bit(nogroup->gr_name),
                 QString::fromLocal8Bit(nobody->pw_name));
    EXPECT_TRUE(AsUnprivilegedUser([&] { return Matches(OpenError(pty.Path()), inGroup); }));
    // A group without a name: no command to join it.
    ASSERT_EQ(chown(pty.LocalPath().constData(), 0, 4242), 0);
    // Group 4242 with mode 0660: the expected text has no group name and no usermod command.
    ASSERT_EQ(chmod(pty.LocalPath().constData(), 0660), 0);
    const QString expected =
        QStringLiteral("No permission to open port %1 (Permission denied). The port belongs to "
                       "the group number 4242, which has no name on this computer. Ask the "
                       "administrator of this computer for read and write access to the port.")
            .arg(pty.Path());
    EXPECT_TRUE(AsUnprivilegedUser([&] { return Matches(OpenError(pty.Path()), expected); }));
}

// ModemManager belongs to the system: an ordinary account cannot see it
// hold the port, but is told it runs.
TEST(OpenFailure, RunningModemManagerNamedWhenOutOfSight)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hold the device out of an account's sight";
    QTemporaryDir dir;
    // A process named ModemManager is running; the device is then held exclusively by root's
    // helper, out of the unprivileged account's sight.
    TNamedProcess modemManager(dir.path(), "ModemManager");
    TPty pty;
    ASSERT_EQ(chown(pty.LocalPath().constData(), 65534, 65534), 0);
    // The device is account 65534's, so the child may open it and gets "busy" from the exclusive
    // hold.
    THolder holder("exclusive", pty.Path());
    ASSERT_TRUE(holder.Ready());
    const QString expected =
        QStringLiteral("Port %1 is in use by another program (Device or resource busy). "
                       "ModemManager is running on this computer and may hold it. ModemManager "
                       "looks at every new serial device for a modem: wait a few seconds and "
                       "connect again. If it keeps the port, stop it with \"sudo systemctl stop "
                       "ModemManager\".")
            .arg(pty.Path());
    EXPECT_TRUE(AsUnprivilegedUser([&] { return Matches(OpenError(pty.Path()), expected); }));
}

// Ended from outside, a program that closes as it should takes its lock away.
TEST_F(PortLocks, OurLockGoesOnTerminationSignals)
{
    // Each signal gets a fresh child that opens the port through the link and must remove its lock
    // on exit.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The child writes one digit on this pipe once its open has been tried.
        int ready[2] = {-1, -1};
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // In the child: 0 when the port opened and the signal handlers are installed, 2 when they
        // are not, 1 on an EComError; only with 0 does it wait in the event loop until a signal
        // quits it.
        if (child == 0) {
            close(ready[0]);
            int argc = 1;
            char name[] = "holder";
            char* argv[] = {name, nullptr};
            QCoreApplication application(argc, argv);
            TTerminationSignals termination([](int) { QCoreApplication::quit(); });
            int code = 1;
            {
                TComPort port;
                port.SetDeviceName(m_link);
                try {
                    port.Open();
                    code = termination.Installed() ? 0 : 2;
                } catch (const EComError&) {
                }
                const char byte = char('0' + code);
                [[maybe_unused]] const ssize_t n = write(ready[1], &byte, 1);
                if (code == 0)
                    QCoreApplication::exec();
            }
            _exit(code);
        }
        // With the parent's write end closed, a child that dies without writing makes read return
        // 0, failing the ASSERT instead of blocking.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        ASSERT_EQ(byte, '0');
        // The lock carries the child's id in the common format.
        EXPECT_EQ(ReadFile(LockIn(1)), CommonLock(child));
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Exit status 0 shows the child left through the quit path, not killed by the signal
        // itself.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The lock is gone once the child has ended.
        EXPECT_FALSE(QFile::exists(LockIn(1)));
    }
}

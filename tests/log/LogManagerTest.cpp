/*
 * Runs the log manager in a separate child program, through RunChild, inside a program-data folder
 * that does not exist yet, and compares the dated files it leaves in the "Logs" folder with
 * expected text after masking every time stamp. The expected runs follow what the child logs to
 * each writer and show that the packets file also gets its end marker at exit. Two plain tests
 * check how DatedLogName builds names and that Instance returns one manager with three distinct
 * writers across threads.
 */
#include "log/LogManager.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>
#include <thread>
#include <vector>

namespace {

const QString ChildName = QStringLiteral("log_manager_child");
// Each file's run starts with the start marker, the program's name and a row of asterisks as long
// as that name.
const QString Header = "+\r\n" + ChildName + "\r\n" + QString(ChildName.size(), u'*') + "\r\n";

// Runs one program run of the log manager; returns its exit code.
int RunChild(const QString& folder, const QString& logs, bool flood = false)
{
    // LOG_MANAGER_CHILD is the child executable's path, a macro defined at build time; the child's
    // output is forwarded to the test's own.
    QProcess child;
    QStringList arguments{folder, logs};
    if (flood)
        arguments << "flood";
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(LOG_MANAGER_CHILD, arguments);
    // -1 means the child did not finish within 60 s and -2 that it crashed, so neither is mistaken
    // for a normal exit code.
    if (!child.waitForFinished(60000))
        return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

// File contents with every time stamp replaced by "T".
QString Contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    // Each stamp and its '#' become "T#", so the expected texts need no clock.
    static const QRegularExpression stamp(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}#)");
    return QString::fromUtf8(file.readAll()).replace(stamp, "T#");
}

class LogManagerRun : public ::testing::Test
{
protected:
    // A program-data folder that does not exist yet, nor its parent.
    QString DataFolder() const { return m_dir.filePath("share/Tarnwick/ECM/"); }
    QString LogsFolder() const { return m_dir.filePath("share/Tarnwick/ECM/Logs"); }

    // The dated file of a log; the date is the day the run started.
    QString LogFile(const QString& suffix) const
    {
        // Exactly one match is required; none or several give an empty path, which Contents
        // reports as "<missing>".
        const QStringList found = QDir(LogsFolder()).entryList({"*" + suffix}, QDir::Files);
        return found.size() == 1 ? LogsFolder() + "/" + found.front() : QString();
    }

    // Taken when the fixture is built, before any run, so a run that crosses midnight may date its
    // files either day.
    QDate m_dayBefore = QDate::currentDate();
    QTemporaryDir m_dir;
};

const QString SoftwareRun = Header +
                            "T#(00026)fMain           :Info:****** PROGRAM STARTING ******\r\n"
                            "T#(00040)fMain           :Info:****** PROGRAM ENDING ******\r\n-";
const QString CommunicationRun = Header +
                                 "T#(00120)SerialPort      :Info:Opening COM port\r\n"
                                 "T#SerialPort::bTxChar    :SND>>:H\r\n"
                                 "T#(00300)SerialPort      :Info:Finished With Serial Port.\r\n-";
// No end marker here: each packets check adds or leaves it itself.
const QString PacketsRun = Header + "Collecting New Data\r\n";

TEST_F(LogManagerRun, TwoRunsOnOneDayAppendToTheSameDatedFiles)
{
    ASSERT_EQ(RunChild(DataFolder(), "scp"), 0);
    // Two runs on one day must leave only three files, each holding both runs in order.
    ASSERT_EQ(RunChild(DataFolder(), "scp"), 0);

    const QStringList files = QDir(LogsFolder()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
    const QRegularExpression name(R"(^(\d\d-\d\d-\d\d)#(Communication|Packets|Software)\.txt$)");
    for (const QString& file : files) {
        const auto match = name.match(file);
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        // The name's two-digit year gets "20" prepended so that it reads as a full date.
        const QDate date = QDate::fromString("20" + match.captured(1), "yyyy-MM-dd");
        EXPECT_TRUE(date == m_dayBefore || date == QDate::currentDate()) << file.toStdString();
    }

    EXPECT_EQ(Contents(LogFile("#Software.txt")), SoftwareRun + SoftwareRun);
    EXPECT_EQ(Contents(LogFile("#Communication.txt")), CommunicationRun + CommunicationRun);
    // The packets writer is drained at exit: each run ends with its marker.
    EXPECT_EQ(Contents(LogFile("#Packets.txt")), PacketsRun + "-" + PacketsRun + "-");
}

TEST_F(LogManagerRun, LogLeftClosedGetsNoFile)
{
    ASSERT_EQ(RunChild(DataFolder(), "cp"), 0);
    // Without "s" the software log is never opened, so no file is made for it.
    EXPECT_TRUE(LogFile("#Software.txt").isEmpty());
    EXPECT_EQ(Contents(LogFile("#Communication.txt")), CommunicationRun);
    // Only the start is compared; the rest of the packets file is not checked here.
    EXPECT_TRUE(Contents(LogFile("#Packets.txt")).startsWith(PacketsRun));
}

// The program ends while the packets writer still has a long queue: it does
// not end before every line is written, none dropped.
TEST_F(LogManagerRun, ExitWaitsForTheBusyPacketsWriter)
{
    // The "flood" argument makes the child queue 20000 packet lines and exit without waiting for
    // them.
    ASSERT_EQ(RunChild(DataFolder(), "scp", true), 0);
    QString full = PacketsRun;
    for (int i = 0; i < 20000; ++i)
        full += QString("packet line %1\r\n").arg(i);
    full += "-";
    const QString packets = Contents(LogFile("#Packets.txt"));
    // Comparing sizes first gives a short message; the full comparison prints only the last 200
    // characters on failure.
    EXPECT_EQ(packets.size(), full.size());
    EXPECT_TRUE(packets == full) << packets.right(200).toStdString();
    EXPECT_EQ(Contents(LogFile("#Software.txt")), SoftwareRun);
}

TEST(LogManager, DatedLogNames)
{
    const QDate date(2019, 1, 23);
    const struct
    {
        const char* folder;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"/data/ECM/Logs", "#Software.txt", "/data/ECM/Logs/19-01-23#Software.txt"},
        {"/data/ECM/Logs/", "#Packets.txt", "/data/ECM/Logs/19-01-23#Packets.txt"},
        {"Logs", "#Communication.txt", "Logs/19-01-23#Communication.txt"},
    };
    // The name is the folder, one '/', the date as yy-MM-dd and the suffix; a trailing slash on
    // the folder is not doubled and a relative folder stays relative.
    for (const auto& c : cases)
        EXPECT_EQ(TLogManager::DatedLogName(c.folder, date, c.suffix), QString(c.expected));
    // A year of 2000 gives "00", and month and day keep their leading zeros.
    EXPECT_EQ(TLogManager::DatedLogName("/x", QDate(2000, 12, 5), "#a.txt"), "/x/00-12-05#a.txt");
}

TEST(LogManager, OneInstanceForEveryThread)
{
    // Eight threads ask for the instance at once; the set of their answers must hold a single
    // pointer.
    std::vector<TLogManager*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &TLogManager::Instance(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<TLogManager*>(seen.begin(), seen.end()).size(), 1u);

    TLogManager& manager = *seen.front();
    // Three distinct non-null writers; before Start the folder is empty and the software writer
    // has not started, while ExeName is already known.
    const std::set<TLogFile*> writers{manager.GetPacketsLog(), manager.GetCommunicationLog(),
                                      manager.GetSoftwareLog()};
    EXPECT_EQ(writers.size(), 3u);
    EXPECT_FALSE(writers.count(nullptr));
    EXPECT_TRUE(manager.Folder().isEmpty());
    EXPECT_FALSE(manager.GetSoftwareLog()->Started());
    EXPECT_FALSE(manager.ExeName().isEmpty());
}

} // namespace

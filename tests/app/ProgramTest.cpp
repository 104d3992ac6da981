// The installed program as a whole process: what it answers without a
// display, and the simulated unit it serves for --simulator.
#include "fixtures/ProcessRunner.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using TResult = TProcessResult;

TResult RunProgram(const QStringList& arguments,
                   const QProcessEnvironment& environment = WithoutDisplay(),
                   const QString& folder = QString())
{
    return RunProcess(QStringLiteral(ECM_PROGRAM), arguments, environment, folder);
}

// The offscreen platform, with home, data and settings folders inside `home`.
QProcessEnvironment OffscreenHome(const QTemporaryDir& home)
{
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    return environment;
}

} // namespace

TEST(Program, HelpAndVersionNeedNoDisplay)
{
    QProcessEnvironment noPlatform = WithoutDisplay();
    // A platform that does not exist ends any program that opens one.
    QProcessEnvironment missingPlatform = WithoutDisplay();
    missingPlatform.insert("QT_QPA_PLATFORM", "no-such-platform");
    for (const QProcessEnvironment& environment : {noPlatform, missingPlatform}) {
        const TResult version = RunProgram({"--version"}, environment);
        EXPECT_EQ(version.ExitCode, 0);
        EXPECT_EQ(version.Out, QByteArray("ecm 1.1.0\n"));
        EXPECT_EQ(version.Err, QByteArray());

        const TResult help = RunProgram({"--help"}, environment);
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_TRUE(help.Out.startsWith("Usage: ecm [options] [file.ecmdump...]\n"))
            << help.Out.constData();
        EXPECT_TRUE(help.Out.contains("--simulator")) << help.Out.constData();
        EXPECT_EQ(help.Err, QByteArray());

        const TResult wrong = RunProgram({"--port"}, environment);
        EXPECT_EQ(wrong.ExitCode, 2);
        EXPECT_EQ(wrong.Out, QByteArray());
        EXPECT_EQ(wrong.Err, QByteArray("ecm: Missing value after '--port'.\nTry 'ecm --help'.\n"));
    }
}

// The port the program prints is served by a unit inside the program.
TEST(Program, SimulatorAnswersOnThePortItPrints)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = OffscreenHome(home);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ECM_PROGRAM), {"--simulator"});
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray printed;
    const QRegularExpression portLine(
        "^Simulated unit AQT8-012 with 3 cores in memory on (/dev/pts/\\d+), for this run only\\.$",
        QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(match = portLine.match(QString::fromLocal8Bit(printed))).hasMatch() &&
           std::chrono::steady_clock::now() < deadline && program.state() == QProcess::Running) {
        program.waitForReadyRead(500);
        printed += program.readAllStandardOutput();
    }
    ASSERT_TRUE(match.hasMatch()) << printed.constData();

    const int fd = ::open(match.captured(1).toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios mode{};
    ::tcgetattr(fd, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(fd, TCSANOW, &mode);
    ASSERT_EQ(::write(fd, "H", 1), 1);
    QByteArray answer;
    const auto answerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer.contains('>') && std::chrono::steady_clock::now() < answerDeadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[128];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                answer.append(buffer, n);
        }
    }
    ::close(fd);
    EXPECT_EQ(answer, QByteArray("\r\nECM V2.04\r\nSerial #AQT8-012\r\n>"));
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
}

namespace {

// The software log's text once it holds the marker, or what it holds when
// the time is up.
QByteArray WaitForLog(const QString& logsFolder, const QByteArray& marker,
                      std::chrono::seconds timeout)
{
    QByteArray text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        text.clear();
        QDirIterator logs(logsFolder, {"*#Software.txt"}, QDir::Files);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        if (text.contains(marker))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return text;
}

} // namespace

// Asked to end by the system or the terminal, the program ends as its
// window's close ends it: the settings stored, the log finished.
TEST(Program, TerminationSignalsCloseAsTheWindowDoes)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = OffscreenHome(home);
        const QString folder = home.filePath("data/Tarnwick/ECM");

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ECM_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        const QByteArray started = WaitForLog(folder + "/Logs", "PROGRAM STARTING", 60s);
        ASSERT_TRUE(started.contains("PROGRAM STARTING")) << started.constData();
        // The window's event loop runs once the window shows.
        program.waitForFinished(500);
        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QByteArray log = WaitForLog(folder + "/Logs", "PROGRAM ENDING", 5s);
        EXPECT_TRUE(log.contains("****** PROGRAM ENDING ******")) << log.constData();
    }
}

// Under a file size limit (ulimit -f) a write past it fails like a full
// disk: the program goes on and ends normally, instead of being killed by
// SIGXFSZ when its catalogue outgrows the limit at start.
TEST(Program, FileSizeLimitFailsWritesInsteadOfEndingTheProgram)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = OffscreenHome(home);
    const QString folder = home.filePath("data/Tarnwick/ECM");

    QProcess program;
    program.setProcessEnvironment(environment);
    // As a shell's ulimit leaves it: the signal at its default, which ends
    // the process. 16 KB holds the logs' first lines, not a new catalogue.
    program.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    program.start(QStringLiteral(ECM_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const QByteArray started = WaitForLog(folder + "/Logs", "PROGRAM STARTING", 60s);
    ASSERT_TRUE(started.contains("PROGRAM STARTING")) << started.constData();
    // The catalogue is made at start; give it time to reach the limit.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!QFile::exists(folder + "/Catalog.db") && std::chrono::steady_clock::now() < deadline)
        program.waitForFinished(100);
    program.waitForFinished(3000);
    ASSERT_EQ(program.state(), QProcess::Running) << "exit status " << int(program.exitStatus());
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Every log file of the day is a FIFO nobody empties, as on a stalled disk:
// asked to end, the program still ends as its window's close ends it, having
// waited for its log writers once, not once for each.
TEST(Program, TerminationEndsInTimeWhenTheLogFolderStalls)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = OffscreenHome(home);
    const QString logs = home.filePath("data/Tarnwick/ECM/Logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString day = QDate::currentDate().toString("yy-MM-dd");
    for (const char* suffix : {"#Packets.txt", "#Communication.txt", "#Software.txt"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(logs + "/" + day + suffix).constData(), 0600), 0);
    // The software log is read until the program has started, then left full.
    const QByteArray software = QFile::encodeName(logs + "/" + day + "#Software.txt");
    const int reader = ::open(software.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ECM_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    QByteArray started;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!started.contains("PROGRAM STARTING") && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{reader, POLLIN, 0};
        char buffer[4096];
        if (::poll(&ready, 1, 100) > 0) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                started.append(buffer, n);
        }
    }
    ASSERT_TRUE(started.contains("PROGRAM STARTING")) << started.constData();
    // The window's event loop runs once the window shows.
    program.waitForFinished(1000);
    const int filler = ::open(software.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const QByteArray junk(512, 'x');
    while (::write(filler, junk.constData(), junk.size()) > 0) {
    }
    ::close(filler);

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    const bool ended = program.waitForFinished(60000);
    const auto took = std::chrono::steady_clock::now() - asked;
    ::close(reader);
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    std::printf("ended %lld ms after SIGTERM\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // One wait of five seconds for writers that get nowhere, and room for a
    // loaded machine.
    EXPECT_LT(took, 9s);
    // The settings were stored as the window's close stores them.
    EXPECT_TRUE(QFile::exists(home.filePath("data/Tarnwick/ECM/ECM.ini")));
}

// ecm-simulator: a stand-in ECM unit on a pseudo-terminal, for trying the
// ECM program without an instrument.

#include "sim/PtyServer.h"
#include "sim/SimulatedUnit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Set by the signal handler and passed to server.run; an atomic flag is the kind of object a
// handler may write.
std::atomic<bool> g_stop{false};

// Only sets the flag; the signal number is unused because every handled signal means stop.
void RequestStop(int)
{
    g_stop.store(true);
}

// Flushes after each line so output shows at once even when stdout goes to a pipe or a file.
void Print(const QString& text)
{
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

void LogLine(const QString& text)
{
    // Prefixes the local time to the millisecond in hh:mm:ss.zzz form, followed by two spaces.
    Print(QDateTime::currentDateTime().toString("hh:mm:ss.zzz") + "  " + text);
}

// A fixed name for the port, so the program's setting survives a restart of
// the simulator. Only a symbolic link is ever replaced.
bool MakePortLink(const QString& link, const QString& target, QString& error)
{
    const QFileInfo info(link);
    // exists() follows the link, so a link whose target is gone reports false; isSymLink catches
    // that case, so a stale link is replaced too.
    if (info.exists() || info.isSymLink()) {
        if (!info.isSymLink()) {
            error = link + " exists and is not a symbolic link; not replaced";
            return false;
        }
        QFile::remove(link);
    }
    // The link is made at link and points to target, the pseudo-terminal path.
    if (!QFile::link(target, link)) {
        error = "Cannot create the link " + link;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ecm-simulator");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated ECM unit on a pseudo-terminal. Prints the port to enter in the ECM program.");
    parser.addHelpOption();
    const QCommandLineOption oldOption("old", "Behave as an old unit (serial AQT7-003).");
    const QCommandLineOption fastOption({"fast", "no-pace"},
                                        "Send as fast as possible instead of at 19200 baud.");
    const QCommandLineOption delayOption(
        "survey-delay", "Seconds before voltage on, and again before the survey is done (3).",
        "seconds", "3");
    const QCommandLineOption coresOption("cores", "Cores in memory at start, 0 to 5 (3).", "n",
                                         "3");
    const QCommandLineOption linkOption(
        "link", "Also make <path> a symbolic link to the port, for a port name that stays.",
        "path");
    const QCommandLineOption verboseOption("verbose", "Show every byte received and sent.");
    parser.addOptions({oldOption, fastOption, delayOption, coresOption, linkOption, verboseOption});
    parser.process(app);

    bool delayOk = false;
    const double delaySeconds = parser.value(delayOption).toDouble(&delayOk);
    bool coresOk = false;
    const int cores = parser.value(coresOption).toInt(&coresOk);
    // The delay must be 0 to 3600 seconds and the cores 0 to 5. For example, --cores 6 or
    // --survey-delay x ends with exit code 2, while open and link failures below use 1.
    if (!delayOk || delaySeconds < 0 || delaySeconds > 3600 || !coresOk || cores < 0 || cores > 5) {
        Print("Bad --survey-delay or --cores value; see --help.");
        return 2;
    }

    SimulatedUnit::Options options;
    options.oldModel = parser.isSet(oldOption);
    // Seconds to milliseconds, rounded: 1.5 gives 1500 ms.
    options.surveyDelay = std::chrono::milliseconds(qRound64(delaySeconds * 1000.0));
    options.initialCores = cores;
    SimulatedUnit unit(options);

    // Pacing is on unless --fast or its alias --no-pace is given.
    const bool paced = !parser.isSet(fastOption);
    PtyServer server(unit, paced, parser.isSet(verboseOption), LogLine);
    QString error;
    if (!server.open(error)) {
        Print(error);
        return 1;
    }

    // The name printed for the user is the link when one was asked for, otherwise the
    // pseudo-terminal path.
    QString port = server.portPath();
    const QString link = parser.value(linkOption);
    if (!link.isEmpty()) {
        if (!MakePortLink(link, server.portPath(), error)) {
            Print(error);
            return 1;
        }
        port = link;
    }

    Print(QStringLiteral("ECM unit simulator: %1 unit %2, firmware %3, %4 cores in memory")
              .arg(options.oldModel ? "old" : "current", QString::fromLatin1(unit.serial()),
                   QString::fromLatin1(unit.firmware()))
              .arg(unit.coreCount()));
    Print("Port: " + port + (link.isEmpty() ? QString() : " (link to " + server.portPath() + ")"));
    // Only printed as guidance; nothing is written to that file here.
    const QString ini = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        "/Tarnwick/ECM/ECM.ini";
    Print("Use " + port + " as the ECM program's port: start it with \"ecm --port " + port + "\",");
    Print("or pick the port in Setup (Connection page) if listed, or set ComPort=" + port);
    Print("under [Connection] in " + ini + " before starting it. Then Connect.");
    Print(QStringLiteral("Survey: voltage on and done %1 s apart; output %2. Ctrl+C ends.")
              .arg(delaySeconds)
              .arg(paced ? "paced at 19200 baud" : "unpaced"));

    // One handler, with an empty mask and no flags, turns Ctrl+C, termination and hangup into a
    // stop request.
    struct sigaction action
    {
    };
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    // Serves the unit until run returns; the flag is how the handler asks it to return.
    server.run(g_stop);

    // The link made above is removed on the way out.
    if (!link.isEmpty()) {
        QFile::remove(link);
    }
    LogLine("simulator ended");
    return 0;
}

/*
 * Turns the program's arguments into a TCommandLine without an application object, and turns a
 * Help, Version or Fail result into printed text and an exit code. ParseCommandLine registers the
 * program's own options plus hidden entries for Qt's window-system options. It then settles one
 * action in a fixed order: help, version, faults, and otherwise a run carrying the port, the
 * simulator flag and the files. The caller builds the list with CommandLineArguments and passes
 * the result to FinishCommandLine, which prints Text on stdout or stderr.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cstdio>

namespace {

const QString ProgramName = QStringLiteral("ecm");

// Options that QApplication reads itself; accepted here so that they reach it.
const char* const QtOptionsWithValue[] = {"platform",        "platformpluginpath",
                                          "platformtheme",   "plugin",
                                          "qwindowgeometry", "qwindowicon",
                                          "qwindowtitle",    "style",
                                          "stylesheet",      "display",
                                          "geometry",        "session"};
// Declared without a value name, so the parser does not take the following argument, such as a
// file, as theirs.
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

QString ProgramVersionText()
{
    return ProgramName + u' ' + QStringLiteral(ECM_VERSION_TEXT);
}

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // One dash or two alike, as Qt's own options are written with one.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Control program of the ECM unit, which measures the electrical "
                       "conductivity of ice cores."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Use the serial port <path> for this run only; the port in the settings "
                       "stays as it is."),
        QStringLiteral("path"));
    const QCommandLineOption simulator(
        QStringLiteral("simulator"),
        QStringLiteral("Start a simulated unit and use it for this run, to try the program "
                       "without a unit."));
    parser.addOptions({help, version, port, simulator});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A saved download (.ecmdump) to show."),
                                 QStringLiteral("[file.ecmdump...]"));
    for (const char* name : QtOptionsWithValue) {
        // A value name makes the option take one, so in '-style fusion' the word 'fusion' is
        // consumed rather than left as a positional file.
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    for (const char* name : QtFlags) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }

    TCommandLine line;
    // parse reports errors through its return value instead of ending the process, so they become
    // a Fail result below.
    const bool parsed = parser.parse(arguments);
    // Help wins over everything else: '--help --version' and '--help --port=x --simulator' both
    // give help, as faults are looked at only afterwards.
    if (parsed && parser.isSet(help)) {
        // Without an application object the parser cannot name the program.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), ProgramName);
        line.Action = TCommandLine::TAction::Help;
        line.Text = text;
        return line;
    }
    if (parsed && parser.isSet(version)) {
        line.Action = TCommandLine::TAction::Version;
        // fputs adds no newline, so the text carries its own.
        line.Text = ProgramVersionText() + u'\n';
        return line;
    }

    QString fault;
    // Checked in order, so only one fault is reported: with '--port= --simulator' the empty path
    // is named, not the conflict.
    if (!parsed)
        fault = parser.errorText();
    else if (parser.isSet(port) && parser.value(port).isEmpty())
        fault = QStringLiteral("--port needs the path of a serial port.");
    else if (parser.isSet(port) && parser.isSet(simulator))
        fault = QStringLiteral("--port and --simulator cannot be used together: the simulated "
                               "unit has a port of its own.");
    if (!fault.isEmpty()) {
        line.Action = TCommandLine::TAction::Fail;
        line.Text = ProgramName + QStringLiteral(": ") + fault + QStringLiteral("\nTry '") +
                    ProgramName + QStringLiteral(" --help'.\n");
        return line;
    }

    // An unset --port yields an empty string, which is the 'no port named' value.
    line.Port = parser.value(port);
    line.Simulator = parser.isSet(simulator);
    line.Files = parser.positionalArguments();
    return line;
}

QStringList CommandLineArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int FinishCommandLine(const TCommandLine& line)
{
    const QByteArray text = line.Text.toLocal8Bit();
    switch (line.Action) {
    case TCommandLine::TAction::Help:
    case TCommandLine::TAction::Version:
        std::fputs(text.constData(), stdout);
        // A failed flush, such as a closed pipe, turns into exit code 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case TCommandLine::TAction::Fail:
        std::fputs(text.constData(), stderr);
        return 2;
    case TCommandLine::TAction::Run:
        break;
    }
    return 0;
}

#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do from its command line.
struct TCommandLine
{
    enum class TAction
    {
        Run,     // open the window
        Help,    // print Text and end
        Version, // print Text and end
        Fail     // print Text as an error and end
    };

    TAction Action = TAction::Run;
    QString Text;
    // --port: the port for this run only.
    QString Port;
    // --simulator: a simulated unit for this run.
    bool Simulator = false;
    // Saved downloads to open in the window.
    QStringList Files;
};

// The program's name and version as --version prints them.
QString ProgramVersionText();

// Reads the options from arguments (the first is the program). Needs no
// application object, so --help and --version answer without a display.
// Qt's own window-system options (-platform, -style, ...) are let through.
TCommandLine ParseCommandLine(const QStringList& arguments);

// argv as text.
QStringList CommandLineArguments(int argc, char* argv[]);

// Prints the text of a Help, Version or Fail result where it belongs and
// returns the program's exit code: 0 for help and version, 2 for a fault.
int FinishCommandLine(const TCommandLine& line);

#include "cli/ExitCodes.h"
#include "cli/ExportCommandLine.h"
#include "cli/ExportRun.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TExportCommandLine line = ParseExportCommandLine(arguments);
    if (line.Action != TExportCommandLine::TAction::Run)
        return FinishExportCommandLine(line);

    QCoreApplication app(argc, argv);
    // Straight to the descriptors: each line reaches a pipe as it is printed.
    QFile out;
    QFile err;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ExitFailure;
    return RunExport(line.Options, out, err);
}

#include "cli/ExitCodes.h"
#include "cli/ExportCommandLine.h"
#include "cli/ExportRun.h"
#include "cli/RecordRun.h"
#include "platform/FileSizeLimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

int main(int argc, char* argv[])
{
    FailWritesPastFileSizeLimit();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TExportCommandLine line = ParseExportCommandLine(arguments);
    if (line.Action != TExportCommandLine::TAction::Run)
        return FinishExportCommandLine(line);

    // Plots are drawn without a window: the offscreen platform needs no
    // display, whatever platform the environment names. Without plots no
    // platform is loaded at all.
    // Qt wants a runtime folder of the user's own and warns without one;
    // a private one for this run keeps a script's error output clean.
    std::optional<QTemporaryDir> runtime;
    std::unique_ptr<QCoreApplication> app;
    if (line.Options.Plot) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            runtime.emplace();
            if (runtime->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Straight to the descriptors: each line reaches a pipe as it is printed.
    constexpr int standardOutput = 1;
    constexpr int standardError = 2;
    QFile out;
    QFile err;
    if (!out.open(standardOutput, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !err.open(standardError, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ExitFailure;
    if (line.Options.Record)
        return RunRecordExport(line.Options, out, err);
    return RunExport(line.Options, out, err);
}

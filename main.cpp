#include "app/CommandLine.h"
#include "app/FatalError.h"
#include "app/OpenDownloads.h"
#include "app/RunPort.h"
#include "platform/FileSizeLimit.h"
#include "platform/TerminationSignals.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/Application.h"
#include "ui/main/fMain.h"

#include <cstdio>

namespace {

// The simulated unit's console lines, as its own program shows them.
void PrintSimulatorLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    FailWritesPastFileSizeLimit();
    // Read before the application object, which needs a display: --help and
    // --version answer without one.
    const TCommandLine options = ParseCommandLine(CommandLineArguments(argc, argv));
    if (options.Action != TCommandLine::TAction::Run)
        return FinishCommandLine(options);

    TECMApplication app(argc, argv);
    TECMApplication::setApplicationName(ApplicationTitle());
    TECMApplication::setDesktopFileName(QStringLiteral(ECM_APP_ID));
    try {
        // Outlives the window, whose port may be the simulated unit's.
        TRunPort runPort;
        QString error;
        if (!runPort.Start(options, PrintSimulatorLine, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            ShowException(error);
            return 1;
        }
        // Read while the window is being made: its cores follow the window at once.
        std::unique_ptr<TDownloadOpening> firstFile = StartOpeningDownloads(options.Files);
        TFormECMMain form;
        // Asked to end from outside (logout, kill, Ctrl+C): end as the window's close does.
        TTerminationSignals termination([&form](int) { form.StopAndClose(); });
        runPort.ApplyTo(form);
        runPort.OfferTo(form, PrintSimulatorLine);
        form.show();
        OpenDownloadFiles(form, options.Files, std::move(firstFile));
        return TECMApplication::exec();
    } catch (...) {
        return ReportFatalError(std::current_exception(), [](const QString& message) {
            // On standard error too: the box may never be seen.
            std::fprintf(stderr, "ecm: %s\n", qPrintable(message));
            ShowException(message);
        });
    }
}

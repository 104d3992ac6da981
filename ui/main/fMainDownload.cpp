// The window's side of keeping every download on disk: the file it grows
// into, its Cancel, the wait for a unit that is still sending, and the
// Clear Memory question that knows whether the memory was saved.
#include "ui/main/fMain.h"

#include "link/QuietLine.h"
#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/widgets/SaveCursor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>

namespace {

const QString SourceName = QStringLiteral("fMain");

// Quiet this long, the unit has sent the end of its memory: it sends without
// a pause while it dumps.
constexpr std::chrono::milliseconds QuietTime{500};
constexpr std::chrono::milliseconds QuietLimit{30000};

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void TFormECMMain::BeginKeepingDownload()
{
    const QString problem =
        m_Session.BeginDownload(m_Settings.DataDir(), QDateTime::currentDateTime());
    // Told before the first byte, so nothing is lost unknowingly.
    if (!problem.isEmpty())
        ReportError(QStringLiteral("This download will not be saved to disk."), 136,
                    problem + QStringLiteral("\nThe download goes on: export its cores before "
                                             "closing the program."));
    OfferCancel(QStringLiteral("Cancel Download"), QStringLiteral("Stop the download (Esc)"),
                [this] {
                    // Only the running download may be stopped: an abort left behind
                    // would fail the next command.
                    if (m_Session.Cancel())
                        m_Port->vAbort();
                });
}

void TFormECMMain::DownloadBytesReceived(QByteArrayView bytes)
{
    if (m_Session.Received(bytes))
        AddProgress(QStringLiteral("Saving the download failed: ") + m_Session.WriteProblem());
}

void TFormECMMain::OfferCancel(const QString& caption, const QString& tip,
                               std::function<void()> cancel)
{
    m_CancelAction = std::move(cancel);
    CancelDownloadButton->setText(caption);
    CancelDownloadButton->setToolTip(tip);
    CancelDownloadButton->setEnabled(true);
    CancelDownloadButton->show();
}

void TFormECMMain::EndCancelOffer()
{
    m_CancelAction = nullptr;
    CancelDownloadButton->hide();
}

void TFormECMMain::CancelDownloadClick()
{
    if (!TCommandGuard::Busy(this) || !m_CancelAction)
        return;
    CancelDownloadButton->setEnabled(false);
    m_CancelAction();
}

TDownloadSession::TEnded TFormECMMain::EndKeepingDownload(const TDownloadResult& result,
                                                          const QString& unitSerial)
{
    EndCancelOffer();
    const TDownloadSession::TEnded kept = m_Session.EndDownload(result, unitSerial);
    if (!kept.Path.isEmpty())
        m_SoftwareLog->LogInfo((kept.Complete ? QStringLiteral("Download saved to ")
                                              : QStringLiteral("Incomplete download saved to ")) +
                                   kept.Path,
                               SourceName, 137);
    UpdateFileMenu();
    return kept;
}

void TFormECMMain::ReportKept(const TDownloadSession::TEnded& kept)
{
    if (!kept.Path.isEmpty())
        AddProgress((kept.Complete ? QStringLiteral("Download saved to ")
                                   : QStringLiteral("Incomplete download saved to ")) +
                    Native(kept.Path));
    if (!kept.Problem.isEmpty())
        ReportError(QStringLiteral("The download was not saved whole."), 138, kept.Problem);
}

void TFormECMMain::ReportCancelled(qint64 lines)
{
    // Stopped before the unit was asked: it sends nothing.
    if (!m_Session.LineMayBeBusy()) {
        ReportInfo(QStringLiteral("Download cancelled. The cores shown are unchanged."), 139);
        return;
    }
    ReportInfo(QStringLiteral("Download cancelled after %1 %2. The cores shown are unchanged. "
                              "The unit goes on sending until the end of its memory; the next "
                              "command waits until it has finished.")
                   .arg(lines)
                   .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines")),
               139);
}

void TFormECMMain::ShowCollected(const TDownloadSession::TEnded& kept)
{
    m_ShownFile.clear();
    m_ShownComplete = true;
    ShowTitles();
    ReportKept(kept);
}

bool TFormECMMain::LineReady()
{
    if (!m_Session.LineMayBeBusy() || !m_Port->bIsOpen())
        return true;
    AddProgress(QStringLiteral("Waiting for the unit to finish sending its memory\u2026"));
    TSaveCursor cursor;
    bool stopped = false;
    OfferCancel(QStringLiteral("Stop Waiting"), QStringLiteral("Stop waiting for the unit (Esc)"),
                [this, &stopped] {
                    stopped = true;
                    m_Port->vAbort();
                });
    m_Port->SetWaitPass([] { QCoreApplication::processEvents(); });
    const auto endOffer = qScopeGuard([this] {
        m_Port->SetWaitPass({});
        EndCancelOffer();
    });
    const bool quiet = bWaitForQuietLine(*m_Port, QuietTime, QuietLimit);
    if (quiet) {
        m_Session.LineQuiet();
        return true;
    }
    if (stopped) {
        const QString line =
            QStringLiteral("Stopped waiting for the unit; the command was not run");
        AddProgress(line);
        m_SoftwareLog->LogInfo(line, SourceName, 141);
        return false;
    }
    ReportError(QStringLiteral("The unit is still sending the rest of its memory."), 140,
                QStringLiteral("Wait until it has finished, or switch the unit off and on "
                               "again, then try once more."));
    return false;
}

bool TFormECMMain::AskClearMemory()
{
    const QString warning = m_Session.ClearMemoryWarning(QDateTime::currentDateTime());
    if (!warning.isEmpty())
        return Dialogs().Question(this, QString(), warning, TDefaultButton::No);
    return Dialogs().Question(this, QString(),
                              QStringLiteral("This action is irreversible. Make sure you have "
                                             "saved all your data!\nContinue?"));
}

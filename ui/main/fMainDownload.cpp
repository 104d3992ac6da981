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
#include <QTimer>
#include <QScopeGuard>

namespace {

const QString SourceName = QStringLiteral("fMain");

// Quiet this long, the unit has sent the end of its memory: it sends without
// a pause while it dumps.
constexpr std::chrono::milliseconds QuietTime{500};
constexpr std::chrono::milliseconds QuietLimit{30000};
// How long the box of a download cut short waits for its file to be finished,
// to tell both in one box.
constexpr std::chrono::milliseconds FailureWaitForSave{1000};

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
    // The file is finished on a worker; SavedDownloads tells how.
    return m_Session.EndDownload(result, unitSerial);
}

void TFormECMMain::ReportDownloadFailure(const TDownloadSession::TEnded& kept,
                                         TDownloadFailure failure)
{
    if (!kept.Saving) {
        ShowDownloadFailure(failure, QString());
        return;
    }
    failure.Download = kept.Number;
    m_PendingFailure = failure;
    // The file of a download cut short is finished within moments, while the
    // link's state is still the download's; a disk that takes longer holds
    // the window no more than this, and the box comes without the save.
    if (m_Session.WaitSaved(FailureWaitForSave)) {
        SavedDownloads();
        return;
    }
    QTimer::singleShot(FailureWaitForSave, this, [this, number = kept.Number] {
        if (!m_PendingFailure || m_PendingFailure->Download != number)
            return;
        const TDownloadFailure pending = *m_PendingFailure;
        m_PendingFailure.reset();
        ShowDownloadFailure(pending, QString());
    });
}

void TFormECMMain::ShowDownloadFailure(const TDownloadFailure& failure, const QString& saveProblem)
{
    if (!saveProblem.isEmpty())
        ReportError(failure.Message, failure.Line, saveProblem);
    else if (failure.Error)
        ReportError(failure.Message, failure.Line);
    else
        ReportInfo(failure.Message, failure.Line);
}

void TFormECMMain::SavedDownloads()
{
    const std::vector<TDownloadSession::TEnded> saved = m_Session.TakeSaved();
    for (const TDownloadSession::TEnded& kept : saved) {
        // Named complete or incomplete for good: only now is it "saved".
        if (kept.Saved && !kept.Path.isEmpty()) {
            const QString said = kept.Complete ? QStringLiteral("Download saved to ")
                                               : QStringLiteral("Incomplete download saved to ");
            m_SoftwareLog->LogInfo(said + kept.Path, SourceName, 137);
            AddProgress(said + Native(kept.Path));
        }
        if (m_PendingFailure && m_PendingFailure->Download == kept.Number) {
            const TDownloadFailure pending = *m_PendingFailure;
            m_PendingFailure.reset();
            ShowDownloadFailure(pending, kept.Problem);
        } else if (!kept.Problem.isEmpty()) {
            ReportError(QStringLiteral("The download was not saved whole."), 138, kept.Problem);
        }
    }
    if (!saved.empty())
        UpdateFileMenu();
}

void TFormECMMain::ReportCancelled(const TDownloadSession::TEnded& kept, qint64 lines)
{
    TDownloadFailure cancelled;
    cancelled.Error = false;
    cancelled.Line = 139;
    // Stopped before the unit was asked: it sends nothing.
    if (!m_Session.LineMayBeBusy())
        cancelled.Message = QStringLiteral("Download cancelled. The cores shown are unchanged.");
    else
        cancelled.Message =
            QStringLiteral("Download cancelled after %1 %2. The cores shown are unchanged. "
                           "The unit goes on sending until the end of its memory; the next "
                           "command waits until it has finished.")
                .arg(lines)
                .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    ReportDownloadFailure(kept, cancelled);
}

void TFormECMMain::ShowCollected(const TDownloadSession::TEnded& kept)
{
    m_ShownFile.clear();
    m_ShownComplete = true;
    ShowTitles();
    if (kept.Empty)
        AddProgress(QStringLiteral("The unit's memory is empty"));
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

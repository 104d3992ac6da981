// The main window's side of keeping the link to the unit: the watching and
// reconnecting itself is TLinkWatch's; this shows what it finds.
#include "ui/main/fMain.h"

#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "session/LinkWatch.h"
#include "session/SerialPortList.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/CommandGuard.h"
#include "ui/widgets/SaveCursor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <utility>

namespace {

const QString SourceName = QStringLiteral("fMain");
// How often a close asked for by a signal looks whether the command has let go.
constexpr int CloseRetryMs = 100;
// Often enough that a replugged unit is back at once, seldom enough that
// listing the ports (about 15 ms) costs nothing worth mentioning.
constexpr int WatchIntervalMs = 1000;

constexpr int LineLinkLost = 301;
constexpr int LineLinkLostBox = 305;
constexpr int LineUnitBack = 311;
constexpr int LineOtherUnit = 321;
constexpr int LineGaveUp = 331;
constexpr int LineStopped = 341;
constexpr int LineIdentified = 285;

} // namespace

void TFormECMMain::BuildLinkWatch()
{
    m_Link = std::make_unique<TLinkWatch>(*m_Port, [] { return ListSerialPortIdentities(); });
    // Asking a unit that is back takes up to seconds: the window stays live.
    m_Link->SetEventPump([] { QCoreApplication::processEvents(); });
    LinkTimer = new QTimer(this);
    LinkTimer->setObjectName(QStringLiteral("LinkTimer"));
    LinkTimer->setInterval(WatchIntervalMs);
    connect(LinkTimer, &QTimer::timeout, this, &TFormECMMain::LinkTimerTimer);
}

void TFormECMMain::LinkConnected(const QString& port)
{
    m_Link->Connected(port, m_UnitSerial);
    LinkTimer->start();
}

void TFormECMMain::LinkConnectFailed(const QString& port)
{
    // A unit that is gone is still awaited where it was, unless the operator
    // chose another port, or the port was closed for an answer that was no
    // unit of ours.
    if (m_Link->PortName() != port || (!m_Port->bIsOpen() && !m_Port->bFailed())) {
        m_Link->Forget();
        LinkTimer->stop();
    }
}

QString TFormECMMain::LinkLostLine() const
{
    return QStringLiteral("Connection lost on ") + m_Link->PortName();
}

QString TFormECMMain::NoticeLinkLoss(bool probe, bool tell)
{
    if (!m_Link->bNoticeLoss(probe))
        return {};
    UpdatePortLabel();
    SetUnitStatus(QStringLiteral("Disconnected"), QString());
    LabelBatV->setText(QStringLiteral("N/A"));
    LabelTemp->setText(QStringLiteral("N/A"));
    if (tell) {
        AddProgress(LinkLostLine());
        m_SoftwareLog->LogError(LinkLostLine() + QStringLiteral(": ") + m_Link->LossReason(),
                                SourceName, LineLinkLost);
    }
    return m_Link->LossText();
}

void TFormECMMain::ShowLinkLossNow()
{
    const QString lost = NoticeLinkLoss(false, true);
    if (!lost.isEmpty())
        m_UntoldLoss = lost;
}

void TFormECMMain::ReportLinkLoss(bool probe)
{
    if (TCommandGuard::Busy(this))
        return;
    if (!m_UntoldLoss.isEmpty()) {
        // Its progress and log lines were written when it happened.
        TCommandGuard guard(this);
        const QString lost = std::exchange(m_UntoldLoss, QString());
        m_SoftwareLog->LogError(lost, SourceName, LineLinkLostBox);
        Dialogs().MessageWithDetail(this, TBoxIcon::Error, LinkLostLine().left(20), LinkLostLine(),
                                    lost);
        return;
    }
    if (m_Link->State() != TLinkWatch::lsConnected)
        return;
    // The box's message is the progress line: nothing else failed.
    const QString lost = NoticeLinkLoss(probe, false);
    if (lost.isEmpty())
        return;
    TCommandGuard guard(this);
    ReportError(LinkLostLine(), LineLinkLostBox, lost);
}

void TFormECMMain::LinkTimerTimer()
{
    // While a command runs, the watch waits: the command owns the port.
    if (TCommandGuard::Busy(this))
        return;
    switch (m_Link->State()) {
    case TLinkWatch::lsNone:
        LinkTimer->stop();
        return;
    case TLinkWatch::lsConnected:
        ReportLinkLoss(true);
        return;
    case TLinkWatch::lsLost:
        PollLinkWatch();
        return;
    }
}

void TFormECMMain::PollLinkWatch()
{
    // The operator picked another port meanwhile: that one is theirs to connect.
    if (m_Settings.ComPort() != m_Link->PortName()) {
        const QString line =
            QStringLiteral("No longer waiting for the unit on ") + m_Link->PortName();
        m_Link->Forget();
        LinkTimer->stop();
        AddProgress(line);
        m_SoftwareLog->LogInfo(line, SourceName, LineStopped);
        return;
    }
    // Most ticks find nothing: no busy cursor or greyed commands for those.
    if (!m_Link->bAttemptDue())
        return;
    TCommandGuard guard(this);
    const QString serial = m_Link->Serial();
    TLinkWatch::TResult result;
    {
        TSaveCursor cursor;
        result = m_Link->Poll();
    }
    switch (result.Event) {
    case TLinkWatch::weNone:
        return;
    case TLinkWatch::weBack: {
        // Found by its identity under another name: that is where it is now.
        // A port given for this run stays one: ECM.ini keeps the stored port.
        if (result.Name != m_Settings.ComPort()) {
            if (m_Settings.HasRunComPort())
                m_Settings.SetRunComPort(result.Name);
            else
                m_Settings.SetComPort(result.Name);
        }
        m_OpenPortName = result.Name;
        m_UnitSerial = result.Serial;
        m_Session.Reconnected(result.Serial, QDateTime::currentDateTime());
        m_SoftwareLog->LogInfo(result.Serial + QStringLiteral(" - ") + result.Version, SourceName,
                               LineIdentified);
        SetUnitStatus(result.Serial, result.Version);
        UpdatePortLabel();
        const QString line = QStringLiteral("Reconnected to ECM on ") + result.Name;
        AddProgress(line);
        m_SoftwareLog->LogInfo(line, SourceName, LineUnitBack);
        return;
    }
    case TLinkWatch::weOtherUnit:
        LinkTimer->stop();
        UpdatePortLabel();
        SetUnitStatus(QString(), QString());
        ReportError(QStringLiteral("Another unit (%1) answered on %2; not connected.")
                        .arg(result.Serial, result.Name),
                    LineOtherUnit,
                    QStringLiteral("The program was connected to %1 and does not take another "
                                   "unit on its own. Press Connect to use the unit that is "
                                   "there now.")
                        .arg(serial));
        return;
    case TLinkWatch::weGaveUp: {
        LinkTimer->stop();
        UpdatePortLabel();
        const QString line = QStringLiteral("No unit answers on ") + result.Name +
                             QStringLiteral("; press Connect when it is on");
        AddProgress(line);
        m_SoftwareLog->LogError(line + QStringLiteral(": ") + result.Reason, SourceName,
                                LineGaveUp);
        return;
    }
    }
}

void TFormECMMain::StopAndClose()
{
    // A box waiting for an answer, of this window or another (the record's,
    // the season's), gets its safe one: the program cannot end while one
    // waits.
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    const bool busy = TCommandGuard::Busy(this);
    if (!busy && modal == nullptr) {
        close();
        return;
    }
    // As Cancel and Abort stop them.
    if (busy) {
        CancelDownloadClick();
        m_Port->vAbort();
    }
    if (modal != nullptr)
        modal->done(QDialog::Rejected);
    QTimer::singleShot(CloseRetryMs, this, &TFormECMMain::StopAndClose);
}

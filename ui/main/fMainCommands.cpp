#include "ui/main/fMain.h"

#include "link/ECMCommunicator.h"
#include "link/PortDiagnosis.h"
#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "session/DownloadProgress.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/fSurvey.h"
#include "ui/main/CommandGuard.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/SaveCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QScopeGuard>
#include <set>

namespace {

const QString SourceName = QStringLiteral("fMain");

bool Metric(const TSettings& settings)
{
    return settings.DisplayUnit() == duMetric;
}

} // namespace

void TFormECMMain::ActionConnectExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    ConnectECM();
    UpdatePortLabel();
}

void TFormECMMain::ConnectECM()
{
    AddProgress(QStringLiteral("Connecting to ECM"));
    const QString port = m_Settings.ComPort();
    if (port.isEmpty()) {
        ReportError(QStringLiteral("Select a port to connect to ECM."), 238);
        ShowSetup(1);
        return;
    }
    // A port chosen since the last connect replaces the one still open.
    if (m_Port->bIsOpen() && m_OpenPortName != port)
        m_Port->bClose();
    const bool opened = m_Port->bOpen(port);
    if (opened)
        m_OpenPortName = port;
    if (!opened || !IdentifyECM()) {
        // Why, where the system can tell: the port's open failure, or another
        // program that shares the port and may take the unit's answers.
        const QString reason = !opened             ? m_Port->LastOpenError()
                               : m_Port->bIsOpen() ? SharedPortText(TComPort::DevicePath(port))
                                                   : QString();
        ReportError(QStringLiteral("ECM not found on ") + port, 253, reason);
        LinkConnectFailed(port);
        return;
    }
    m_UnitFound = true;
    UpdateActions();
    AddProgress(QStringLiteral("Connected to ECM on ") + port);
    LinkConnected(port);
}

bool TFormECMMain::IdentifyECM()
{
    TSaveCursor cursor;
    QString serial;
    QString version;
    if (!bIdentify(*m_Port, serial, version)) {
        SetUnitStatus(QString(), QString());
        return false;
    }
    m_SoftwareLog->LogInfo(serial + QStringLiteral(" - ") + version, SourceName, 285);
    if (serial.contains(QStringLiteral("AQT7"))) {
        ReportError(QStringLiteral("Old ECM Unit: ") + serial +
                        QStringLiteral(". Please use legacy software to run."),
                    288);
        m_Port->bClose();
        return false;
    }
    AddProgress(QStringLiteral("Found ") + serial);
    SetUnitStatus(serial, version);
    m_Session.Connected(serial, QDateTime::currentDateTime());
    m_UnitSerial = serial;
    return true;
}

void TFormECMMain::ActionSetClockExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    if (!Dialogs().Question(this, QString(), QStringLiteral("Set ECM clock to computer?")))
        return;
    TSaveCursor cursor;
    bSetClock(*m_Port);
}

void TFormECMMain::ActionCheckBatExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    TSaveCursor cursor;
    QString battery;
    QString temperature;
    if (bReadBatteryTemp(*m_Port, battery, temperature)) {
        LabelBatV->setText(battery);
        LabelTemp->setText(temperature);
    } else {
        ReportError(QStringLiteral("Could not update ECM information."), 118);
    }
}

void TFormECMMain::ActionCollectExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    AddProgress(QStringLiteral("Collect ECM Data"));
    TSaveCursor cursor;
    QStringList lines;
    BeginKeepingDownload();

    // The live count goes where the cores will appear; the title comes back
    // however the download ends.
    // Held at its size meanwhile, so a new count repaints the title alone
    // instead of laying out the whole window again.
    const QSize titleMin = CoresTitle->minimumSize();
    const QSize titleMax = CoresTitle->maximumSize();
    CoresTitle->setFixedSize(CoresTitle->size());
    const auto restoreTitle = qScopeGuard([this, titleMin, titleMax] {
        ShowTitles();
        CoresTitle->setMinimumSize(titleMin);
        CoresTitle->setMaximumSize(titleMax);
    });
    // Built aside and swapped in, so nothing changes unless all of it worked.
    TECMData data;
    TDownloadProgress progress([this](const QString& text) { CoresTitle->setText(text); }, data);
    progress.SetEventPump([] { QCoreApplication::processEvents(); });
    CoresTitle->setText(TDownloadProgress::Text(0, 0));
    QCoreApplication::processEvents();
    TDownloadHooks hooks;
    hooks.LineReceived = [&progress](const QString& line) { progress.LineReceived(line); };
    hooks.BytesReceived = [this](QByteArrayView bytes) { DownloadBytesReceived(bytes); };
    TDownloadResult result;
    const bool collected = bDownloadMemory(*m_Port, lines, m_PacketsLog, result, hooks);
    const TDownloadSession::TEnded kept = EndKeepingDownload(result);
    ShowTitles();

    if (!collected) {
        if (kept.Cancelled) {
            ReportCancelled(kept, progress.Lines());
            return;
        }
        // A unit that sent nothing at all has not been read; one that stopped
        // part way is told apart, with how much came.
        if (result.End == deNotSent || result.Bytes == 0)
            ReportDownloadFailure(kept, {true, QStringLiteral("Could not collect ECM Data."), 132});
        else
            ReportDownloadFailure(kept, {true, progress.FailureText(result), 134});
        return;
    }
    AddProgress(QStringLiteral("ECM Data Collected"));
    AddProgress(QStringLiteral("Cores Added To List"));

    progress.Finish();
    std::map<int32_t, int32_t> indexMap;
    data.FillCoreList(lines, indexMap);
    m_ECMData = std::move(data);
    m_coreIndexMap = std::move(indexMap);
    CoresListBox->SetLines(lines, true);
    // No line of the new list is selected, so no core's points are shown.
    PointsListBox->SetLines({});
    ShowCollected(kept);
}

void TFormECMMain::ActionClearMemExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    TSaveCursor cursor;
    if (!AskClearMemory()) {
        ReportInfo(QStringLiteral("Memory not cleared"), 165);
        return;
    }
    if (bClearMemory(*m_Port)) {
        m_Session.MemoryCleared();
        ReportInfo(QStringLiteral("Memory cleared"), 156);
    } else {
        ReportError(QStringLiteral("Invalid response from ECM unit"), 160);
    }
}

void TFormECMMain::ActionExportExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired())
        return;
    {
        TSaveCursor cursor;
        std::set<int32_t> selectedKeys;
        for (int i = 0; i < CoresListBox->count(); ++i) {
            if (CoresListBox->item(i)->checkState() != Qt::Checked)
                continue;
            const auto found = m_coreIndexMap.find(i);
            if (found != m_coreIndexMap.end())
                selectedKeys.insert(found->second);
        }
        if (selectedKeys.empty())
            m_ECMData.ExportAll(m_Settings.DataDir(), Metric(m_Settings));
        else
            m_ECMData.ExportSelected(m_Settings.DataDir(), selectedKeys, Metric(m_Settings));
    }
    Dialogs().Message(this, TBoxIcon::None, ApplicationTitle(),
                      QStringLiteral("Finished exporting data to ") + m_Settings.DataDir() +
                          QStringLiteral("."));
}

void TFormECMMain::ActionStartExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    if (m_Settings.DataName().isEmpty()) {
        ReportError(QStringLiteral("Enter a core name to collect data"), 82);
        ShowSetup(0);
        return;
    }
    m_Session.SurveyStarted(QDateTime::currentDateTime());
    AddProgress(QStringLiteral("Survey mode started"));
    m_SoftwareLog->LogInfo(QStringLiteral("Survey mode started"), SourceName, 89);
    TSurveyForm survey(this, &m_Settings, m_Port.get());
    Dialogs().Exec(survey);
}

void TFormECMMain::CoresListBoxClick()
{
    TCommandGuard guard(this);
    if (!guard.Acquired())
        return;
    UpdatePointsList();
}

bool TFormECMMain::SelectedCoreKey(int32_t& key)
{
    const QList<QListWidgetItem*> selected = CoresListBox->selectedItems();
    if (selected.isEmpty())
        return false;
    const auto found = m_coreIndexMap.find(CoresListBox->row(selected.first()));
    if (found == m_coreIndexMap.end())
        return false;
    key = found->second;
    return true;
}

void TFormECMMain::UpdatePointsList()
{
    UpdatePlot();
    int32_t key = 0;
    if (!SelectedCoreKey(key))
        return;
    QStringList lines;
    m_ECMData.GetSummary(key, lines, Metric(m_Settings));
    PointsListBox->SetLines(lines);
}

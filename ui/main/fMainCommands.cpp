#include "ui/main/fMain.h"

#include "link/ECMCommunicator.h"
#include "link/PortDiagnosis.h"
#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "platform/LocaleFormat.h"
#include "session/DownloadProgress.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/fSurvey.h"
#include "ui/main/CommandGuard.h"
#include "ui/plot/CorePlot.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/widgets/SaveCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <iterator>
#include <map>
#include <memory>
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
        if (!ReportNoPort(QStringLiteral("Select a port to connect to ECM."), 238))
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
        // Whatever is on the line now, nothing is known of its memory.
        if (opened)
            m_Session.NotIdentified(QDateTime::currentDateTime());
        // Why, where the system can tell: the port's open failure, or another
        // program that shares the port and may take the unit's answers.
        const QString reason = !opened             ? m_Port->LastOpenError()
                               : m_Port->bIsOpen() ? SharedPortText(TComPort::DevicePath(port))
                                                   : QString();
        const QString message = QStringLiteral("ECM not found on ") + port;
        // A unit that did not answer gets the plain box: the port is right.
        if (opened || QFileInfo::exists(TComPort::DevicePath(port))) {
            ReportError(message, 253, reason);
            LinkConnectFailed(port);
        } else {
            LinkConnectFailed(port);
            ReportNoPort(message, 253, reason);
        }
        return;
    }
    m_UnitFound = true;
    UpdateActions();
    AddProgress(QStringLiteral("Connected to ECM on ") + port);
    LinkConnected(port);
}

bool TFormECMMain::ReportNoPort(const QString& message, int32_t line, const QString& given)
{
    // Nothing to offer when the port of this run is the simulated unit already.
    const bool offered = m_SimulatorStart && m_RunPortDescription.isEmpty();
    if (!offered) {
        ReportError(message, line, given);
        return false;
    }
    const QString offer = QStringLiteral("Or try the program with a simulated unit, for this run "
                                         "only; the settings keep their port.");
    const QString detail = given.isEmpty() ? offer : given + QStringLiteral("\n") + offer;
    if (!ReportError(message, line, detail, QStringLiteral("Try Simulated Unit")))
        return false;
    QString error;
    if (!m_SimulatorStart(error)) {
        ReportError(error, line);
        return true;
    }
    m_SoftwareLog->LogInfo(QStringLiteral("Trying the simulated unit for this run"), SourceName,
                           line);
    ConnectECM();
    return true;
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
    // The window stays live while the clock waits for the second's edge and
    // for the unit's replies; closing it stops the command.
    bool stopped = false;
    {
        const TSerialPort::TWaitHook live(*m_Port, [this, &stopped] {
            QCoreApplication::processEvents();
            stopped = stopped || m_Port->bAborted();
        });
        if (bSetClock(*m_Port) || stopped)
            return;
    }
    // Success stays silent; a unit left on its old time must not look set.
    ReportError(QStringLiteral("Could not set the ECM clock."), 147,
                QStringLiteral("The unit did not confirm the new time. Check that it is on and "
                               "connected, then Set Clock again."));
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
    CoresTitle->setText(TDownloadProgress::Text(0, 0));
    QCoreApplication::processEvents();
    TDownloadHooks hooks;
    hooks.LineReceived = [&progress](const QString& line) { progress.LineReceived(line); };
    hooks.BytesReceived = [this](QByteArrayView bytes) { DownloadBytesReceived(bytes); };
    TDownloadResult result;
    bool collected = false;
    {
        // The window stays live while bytes stream in and while the unit is
        // silent: Cancel and Esc are seen at once.
        const TSerialPort::TWaitHook live(*m_Port, [] { QCoreApplication::processEvents(); });
        collected = bDownloadMemory(*m_Port, lines, m_PacketsLog, result, hooks);
    }
    const TDownloadSession::TEnded kept = EndKeepingDownload(result, progress.UnitSerial());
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
    ShowLoadedCores(std::move(data));
    ShowCollected(kept);
}

void TFormECMMain::ShowLoadedCores(TECMData&& data)
{
    QStringList lines;
    std::map<int32_t, int32_t> indexMap;
    data.FillCoreList(lines, indexMap);
    // The plot lets go of the old core before the collection it came from goes.
    CorePlot->SetPrimary(std::nullopt);
    m_ECMData = std::move(data);
    m_coreIndexMap = std::move(indexMap);
    CoresListBox->SetLines(lines, true);
    // No line of the new list is selected, so no core's points are shown.
    PointsListBox->SetLines({});
}

void TFormECMMain::ActionClearMemExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired() || !LineReady())
        return;
    TSaveCursor cursor;
    // The memory cleared is the memory of the unit on the line now, which
    // need not be the one connected: the cable may have been moved.
    QString serial;
    QString version;
    if (!bIdentify(*m_Port, serial, version)) {
        ReportError(QStringLiteral("Memory not cleared: the unit did not identify itself."), 166,
                    QStringLiteral("Clear Memory first asks the unit which unit it is, so that "
                                   "only a memory that was downloaded and saved is cleared "
                                   "without a warning. Check that the unit is on and connected, "
                                   "then try again."));
        return;
    }
    if (serial != m_UnitSerial) {
        m_SoftwareLog->LogInfo(serial + QStringLiteral(" - ") + version, SourceName, 285);
        AddProgress(QStringLiteral("Found ") + serial);
        SetUnitStatus(serial, version);
        m_UnitSerial = serial;
        // A loss from now on waits for this unit.
        LinkConnected(m_OpenPortName);
    }
    m_Session.UnitIdentified(serial, QDateTime::currentDateTime());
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
    connect(&survey, &TSurveyForm::ConnectionLost, this, &TFormECMMain::ShowLinkLossNow);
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
    const TECMCore* core = m_ECMData.CoreAt(key);
    if (core == nullptr)
        return;
    const bool metric = Metric(m_Settings);
    const QChar separator = UserDecimalSeparator();
    QStringList header;
    core->AddSummaryHeader(header, metric, separator);
    // Rows are formatted as they come into view, straight from the core: the
    // view asks for neighbouring rows, so a cursor walks the points. Once the
    // cores are replaced the rows are empty until the list is filled again.
    struct TRowCursor
    {
        int Row;
        TECMPoints::const_iterator At;
    };
    auto cursor = std::make_shared<TRowCursor>(TRowCursor{0, core->GetPoints().begin()});
    const uint64_t generation = m_ECMData.Generation();
    PointsListBox->SetLines(header, int(core->GetPoints().size()),
                            [this, key, generation, cursor, metric, separator](int row) {
                                if (m_ECMData.Generation() != generation ||
                                    m_ECMData.CoreAt(key) == nullptr)
                                    return QString();
                                std::advance(cursor->At, row - cursor->Row);
                                cursor->Row = row;
                                return cursor->At->second.GetDisplayRow(metric, separator);
                            });
}

#pragma once

#include "model/ECMData.h"
#include "session/DownloadOpening.h"
#include "session/DownloadSession.h"
#include "settings/Settings.h"
#include "store/DownloadReader.h"
#include "ui/main/CommandGuard.h"
#include "ui/widgets/ProgressView.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListWidgetItem;
class QMenu;
class QPushButton;
class TCorePlot;
class TFormRecord;
class TFormSeason;
class QTimer;
class TLinkWatch;
class TListBox;
class TPointsList;
class TLogFile;
class TSerialPort;

// The program's one window: the unit's commands, the downloaded cores and their
// points, the progress list and the connection state. It owns the settings, the
// progress view, the serial port and the downloaded data for the whole run.
class TFormECMMain : public QMainWindow, public TCommandWindow
{
    Q_OBJECT

public:
    explicit TFormECMMain(QWidget* parent = nullptr);
    ~TFormECMMain() override;

    TFormECMMain(const TFormECMMain&) = delete;
    TFormECMMain& operator=(const TFormECMMain&) = delete;

    static const QString Version;

    void CommandsBusyChanged() override;

    // For this run only: connect on port instead of the port in the settings,
    // which ECM.ini keeps. A description ("simulated unit") names what is on
    // that port in the title and the port label while it is in use.
    void UseRunPort(const QString& port, const QString& description = QString());
    // Starts a simulated unit for this run and hands its port to the window
    // (UseRunPort); false with the reason when it cannot.
    using TSimulatorStart = std::function<bool(QString& error)>;
    // Offered in Connect's box when there is no port to try: none is set, or
    // none of that name exists.
    void OfferSimulator(TSimulatorStart start);
    // Shows the cores of a saved download in place of those shown, like a
    // download from the unit; a file that is not a download is reported and
    // changes nothing. For a file named on the command line, whose reading
    // may have been started already, while the window was being made.
    void OpenDownload(const QString& path, std::unique_ptr<TDownloadOpening> started = nullptr);
    // For a termination signal and the window's close: closes once the
    // running command is stopped (a download keeps its file as incomplete)
    // and the boxes it shows are dismissed.
    void StopAndClose();

    // A download's file is still being finished, or its end still to be told.
    bool SavingDownload() const { return m_Session.Saving() || m_PendingFailure.has_value(); }

    // The same, with one of its cores selected: for the season window.
    void OpenDownloadAtCore(const QString& path, int32_t key);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void ActionSetupExecute();
    void ActionConnectExecute();
    void ActionSetClockExecute();
    void ActionCheckBatExecute();
    void ActionCollectExecute();
    void ActionClearMemExecute();
    void ActionExportExecute();
    void ActionStartExecute();
    void ActionOpenExecute();
    void CoresListBoxClick();
    void CancelDownloadClick();

    // The plot of the selected core and the quick look (fMainPlot.cpp).
    void CoresListBoxItemChanged(QListWidgetItem* item);
    void CoresListBoxFilled();
    void PointsListBoxRowChanged(int row);
    void CorePlotPointPicked(int32_t key, int index);
    void ActionSavePlotExecute();
    void ActionSavePlotAtSizeExecute();
    void ActionCopyPlotExecute();
    void LinkTimerTimer();
    // Called by name from the session's workers (fMainFile.cpp).
    void RecentListNoticed();
    void SavedNoticed();

private:
    void BuildActions();
    void BuildMenu();
    void BuildFileMenu();
    void UpdateFileMenu();
    void BuildLayout();
    void BuildStatusBar();
    void SetFocusOrder();
    void PlaceOnScreen();

    void FormCreate();
    void FormShow();
    void FormClose();

    // Enables the commands the program offers now: none while one runs; the
    // five that need a unit only once one was found.
    void UpdateActions();
    void UpdatePortLabel();
    void UpdateWindowTitle();
    void SetUnitStatus(const QString& serial, const QString& version);
    void AddProgress(const QString& text);
    void ReportInfo(const QString& message, int32_t line);
    // A detail, when given, says why and what to do; it is logged after the
    // message and shown below it in the box. With an offer, the box has a
    // button of that caption; true when it was pressed.
    bool ReportError(const QString& message, int32_t line, const QString& given = QString(),
                     const QString& offer = QString());
    void ShowSetup(int page);

    void ConnectECM();
    bool IdentifyECM();
    // Connect's box for a port that cannot be tried; true when the operator
    // took the simulated unit instead, which is then connected.
    bool ReportNoPort(const QString& message, int32_t line, const QString& given = QString());

    // The link to the unit (fMainLink.cpp): a port that fails is told once,
    // and while the unit is gone the window watches for it to come back.
    void BuildLinkWatch();
    void LinkConnected(const QString& port);
    void LinkConnectFailed(const QString& port);
    // When the unit's port has just been found failed: shows that it is
    // disconnected, tells it in a progress and log line when asked, and gives
    // the text for the one error box that tells about it; empty otherwise.
    QString NoticeLinkLoss(bool probe, bool tell = true);
    QString LinkLostLine() const;
    // Tells about a loss no command has reported.
    void ReportLinkLoss(bool probe);
    // The port went away while a dialog (the survey) is shown: the window
    // says so at once, and its box comes once the command is over.
    void ShowLinkLossNow();
    void PollLinkWatch();
    bool SelectedCoreKey(int32_t& key);
    void UpdatePointsList();

    QWidget* BuildPlotPanel(QWidget* parent);
    void UpdatePlot();
    void MarkCores();
    void ShowQuickLook();
    std::vector<int32_t> TickedCoreKeys() const;
    // Lines of the points list above its first point, or -1 when the list
    // does not show the plotted core.
    int PointsListHeaderLines() const;
    void SavePlotPicture(bool chooseSize);
    // Saved downloads (fMainFile.cpp, fMainDownload.cpp).
    void ShowDownload(const QString& path, std::unique_ptr<TDownloadOpening> started = nullptr);
    QString OpenFolder() const;
    void FileMenuShown();
    // The window and cores titles name the file shown, if any.
    void ShowTitles();
    void BeginKeepingDownload();
    void DownloadBytesReceived(QByteArrayView bytes);
    TDownloadSession::TEnded EndKeepingDownload(const TDownloadResult& result,
                                                const QString& unitSerial);
    // What a download that did not complete tells, once its file is
    // finished, so a save that failed too is told in the same box.
    struct TDownloadFailure
    {
        bool Error = true;
        QString Message;
        int32_t Line = 0;
        quint64 Download = 0;
    };
    void ReportDownloadFailure(const TDownloadSession::TEnded& kept, TDownloadFailure failure);
    void ShowDownloadFailure(const TDownloadFailure& failure, const QString& saveProblem);
    // Tells how the files of ended downloads were finished.
    void SavedDownloads();
    void ReportCancelled(const TDownloadSession::TEnded& kept, qint64 lines);
    // The cores of a download from the unit are shown.
    void ShowCollected(const TDownloadSession::TEnded& kept);
    // New cores in place of those shown: listed, none selected, none plotted.
    void ShowLoadedCores(TECMData&& data);
    // False when the unit is still sending what a stopped download left; the
    // command must not run.
    bool LineReady();
    // Shows the Cancel button, under a caption for what it stops, until
    // EndCancelOffer; Esc clicks it meanwhile.
    void OfferCancel(const QString& caption, const QString& tip, std::function<void()> cancel);
    void EndCancelOffer();
    // Reads a saved download on a worker, with its progress and Cancel;
    // empty when cancelled. Raises Exception when it cannot be read.
    std::optional<TSavedDownload> ReadDownloadAside(const QString& path,
                                                    std::unique_ptr<TDownloadOpening> started);
    bool AskClearMemory();

    // Declared in the order of construction; destroyed in reverse.
    TSettings m_Settings;
    TProgressView m_ProgressView;
    std::unique_ptr<TSerialPort> m_Port;
    TECMData m_ECMData;
    std::map<int32_t, int32_t> m_coreIndexMap;
    TLogFile* m_SoftwareLog = nullptr;
    TLogFile* m_PacketsLog = nullptr;
    TDownloadSession m_Session{DefaultSettingsFolder()};
    std::optional<TDownloadFailure> m_PendingFailure;
    // The saved download whose cores are shown; empty when they came from
    // the unit, or none are.
    QString m_ShownFile;
    bool m_ShownComplete = true;

    bool m_positioned = false;
    // A unit answered a connect: its commands stay enabled from then on.
    bool m_UnitFound = false;
    // Where the focus was when the running command began; greying its button
    // moved the focus away.
    QPointer<QWidget> m_focusBeforeCommand;
    // What the Cancel button stops while it is shown.
    std::function<void()> m_CancelAction;
    // The port name the serial port was last opened with.
    QString m_OpenPortName;
    // What is on the port of this run, if the command line said.
    QString m_RunPortDescription;
    TSimulatorStart m_SimulatorStart;
    // The serial number of the unit that answered the last identification.
    QString m_UnitSerial;
    std::unique_ptr<TLinkWatch> m_Link;
    QTimer* LinkTimer = nullptr;
    // What the box about a loss shown by ShowLinkLossNow is to say.
    QString m_UntoldLoss;

    // Controls, under their designed names; the widgets belong to the window.
    QAction* ActionSetup = nullptr;
    QAction* ActionConnect = nullptr;
    QAction* ActionStart = nullptr;
    QAction* ActionSetClock = nullptr;
    QAction* ActionCheckBat = nullptr;
    QAction* ActionCollect = nullptr;
    QAction* ActionClearMem = nullptr;
    QAction* ActionExport = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionExit = nullptr;
    QMenu* MenuFile = nullptr;
    QAction* ActionSeason = nullptr;
    TFormSeason* SeasonWindow = nullptr;
    QAction* ActionRecord = nullptr;
    TFormRecord* RecordWindow = nullptr;

    QLabel* WariningLabel = nullptr;
    QPushButton* SetupButton = nullptr;
    QPushButton* ButtonConnect = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonSetClock = nullptr;
    QPushButton* ButtonCheckBat = nullptr;
    QPushButton* CollectDataButton = nullptr;
    QPushButton* ClearMemoryButton = nullptr;
    QPushButton* ExportDataButton = nullptr;

    QLabel* CoresTitle = nullptr;
    // Shown only while a download runs.
    QPushButton* CancelDownloadButton = nullptr;
    TListBox* CoresListBox = nullptr;
    TPointsList* PointsListBox = nullptr;
    TListBox* ProgressListBox = nullptr;
    QLabel* LabelComPort = nullptr;
    QLabel* LabelTemp = nullptr;
    QLabel* LabelBatV = nullptr;
    TCorePlot* CorePlot = nullptr;
    QLabel* QuickLookLabel = nullptr;
    QAction* ActionSavePlot = nullptr;
    QAction* ActionSavePlotAtSize = nullptr;
    QAction* ActionCopyPlot = nullptr;
    // Status-bar panels: unit serial, firmware version, program version.
    std::array<QLabel*, 3> StatusPanels{};
};

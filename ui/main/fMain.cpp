/*
 * Builds and runs the main window: a row of action buttons, a data area of three equal columns
 * (cores, core points, and progress with battery values and the port label) above a resizable
 * plot, and a three-panel status bar. The constructor builds the widgets first, then starts the
 * logs, creates the port and the link watch, and registers the progress list. Command handlers
 * take a TCommandGuard on the window. CommandsBusyChanged greys the actions, gives focus back
 * afterwards, and queues a report of a port lost in the meantime. A close while busy is handed to
 * StopAndClose; the settings are saved in FormClose.
 */
#include "ui/main/fMain.h"

#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "log/LogManager.h"
#include "session/LinkWatch.h"
#include "session/WindowTexts.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/fSetup.h"
#include "ui/main/CommandGuard.h"
#include "ui/plot/CorePlot.h"
#include "ui/widgets/FitLabel.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

const QString TFormECMMain::Version = QStringLiteral("v1.1.0");

namespace {

const QString SourceName = QStringLiteral("fMain");
const QString WindowTitle = QStringLiteral("ECM Control software");
// The progress list keeps at most this many lines once SetMaxLines is applied.
constexpr int ProgressLines = 12;
constexpr int MinimumWidth = 428;
// The least height of each button group; a font that needs more raises it.
constexpr int GroupHeight = 64;
// The plot below the lists: the window opens this much taller than designed,
// so that the lists keep the room they were designed with.
constexpr int PlotPanelHeight = 280;
// Values of the battery panel start this far from its left edge.
constexpr int ValueColumnX = 118;

// A status-bar panel that asks for a fixed width but gives way, down to its
// text's width, when the window is narrower than all panels together.
class TStatusPanel : public QLabel
{
public:
    TStatusPanel(int width, QWidget* parent) : QLabel(parent), m_width(width)
    {
        setAlignment(Qt::AlignCenter);
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // Never narrower than its text, so the version stays readable.
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo({m_width, 0}); }

private:
    int m_width;
};

// A word-wrapped label exactly as high as its lines at its current width.
class TWrapLabel : public QLabel
{
public:
    TWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    // Each resize recomputes the wrapped height. Setting it triggers one more resize at the same
    // width, which then finds no change and stops. A non-positive result leaves the height as it
    // was.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int lines = heightForWidth(width());
        if (lines > 0 && lines != height())
            setFixedHeight(lines);
    }
};

// Sets the object name and returns the same pointer, so creating and naming fit in one expression.
template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Buttons show their action's caption and follow its enabled state.
QPushButton* ActionButton(QAction* action, const char* name, QWidget* parent)
{
    auto* button = Named(new QPushButton(parent), name);
    // Copies the caption and enabled state now and on every change, so UpdateActions greying an
    // action greys its button too.
    auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    // The button triggers the action, so the button and the menu item run the same handler.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // Equal thirds whatever the captions.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    return button;
}

// A group of one row of three equal cells; a null button leaves its cell empty.
QGroupBox* ButtonRow(const QString& title, const char* name, QWidget* parent,
                     std::initializer_list<QPushButton*> buttons)
{
    auto* group = Named(new QGroupBox(title, parent), name);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(6);
    int column = 0;
    for (QPushButton* button : buttons) {
        QWidget* cell = button;
        // A null entry becomes an empty placeholder with the same size policy, so the column still
        // takes its third.
        if (cell == nullptr) {
            cell = new QWidget(group);
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        } else {
            // The button was made with the client area as parent; it moves into the group here.
            button->setParent(group);
        }
        grid->addWidget(cell, 0, column);
        grid->setColumnStretch(column, 1);
        ++column;
    }
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // For example, a font whose group needs 70 pixels gets 70; one that needs less gets 64.
    group->setFixedHeight(std::max(GroupHeight, group->minimumSizeHint().height()));
    return group;
}

QLabel* TitleLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = Named(new QLabel(text, parent), name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(13);
    label->setAutoFillBackground(true);
    return label;
}

template <typename TList> TList* DataList(const char* name, QWidget* parent)
{
    auto* list = Named(new TList(parent), name);
    // Data lists use a monospaced 8-point font.
    list->setFont(MonoFont(8));
    // Every line has one font and height: spares measuring thousands of rows.
    list->setUniformItemSizes(true);
    return list;
}

} // namespace

TFormECMMain::TFormECMMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormECMMain"));
    setWindowTitle(WindowTitle);
    setFont(UiFont(8));
    BuildActions();
    BuildMenu();
    BuildLayout();
    BuildStatusBar();
    SetFocusOrder();
    setMinimumWidth(MinimumWidth);
    // Width 624 and height 516, plus the menu bar and the plot; with a 22-pixel menu bar the
    // window opens 624 by 818.
    resize(624, 516 + menuBar()->sizeHint().height() + PlotPanelHeight);

    // The settings, progress view, port slot and data were built with the members.
    TLogManager& logs = TLogManager::Instance();
    m_SoftwareLog = logs.GetSoftwareLog();
    m_PacketsLog = logs.GetPacketsLog();
    logs.Start(DefaultSettingsFolder(), true, true, true);
    m_SoftwareLog->LogInfo(QStringLiteral("****** PROGRAM STARTING ******"), SourceName, 26);
    m_SoftwareLog->LogInfo(Version, SourceName, 27);
    // The port gets the communication log and is created before UpdatePortLabel, which reads
    // m_Port.
    m_Port = std::make_unique<TSerialPort>(logs.GetCommunicationLog());
    BuildLinkWatch();
    UpdatePortLabel();
    m_ProgressView.RegisterView(objectName(), ProgressListBox);
    m_ProgressView.SetMaxLines(ProgressLines);
    // The third, 50-pixel panel shows the version; the first two are filled by SetUnitStatus.
    StatusPanels[2]->setText(Version);

    // Sets the actions' first enabled states.
    FormCreate();
}

TFormECMMain::~TFormECMMain()
{
    // The members go before the child widgets: no child's signal may reach
    // this window's handlers while the children are torn down.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // The plot is a child widget and so outlives the members; it is left holding no data while
    // they are destroyed.
    CorePlot->SetData(nullptr);
}

void TFormECMMain::BuildActions()
{
    auto action = [this](const char* name, const char* caption, void (TFormECMMain::*handler)()) {
        // The ampersand in a caption marks its keyboard mnemonic.
        auto* created = Named(new QAction(QString::fromLatin1(caption), this), name);
        connect(created, &QAction::triggered, this, handler);
        return created;
    };
    ActionSetup = action("ActionSetup", "&Setup", &TFormECMMain::ActionSetupExecute);
    ActionConnect = action("ActionConnect", "Co&nnect", &TFormECMMain::ActionConnectExecute);
    ActionStart = action("ActionStart", "Start", &TFormECMMain::ActionStartExecute);
    ActionSetClock = action("ActionSetClock", "Set &Clock", &TFormECMMain::ActionSetClockExecute);
    ActionCheckBat = action("ActionCheckBat", "Chec&k Bat", &TFormECMMain::ActionCheckBatExecute);
    ActionCollect = action("ActionCollect", "Collect &Data", &TFormECMMain::ActionCollectExecute);
    ActionClearMem =
        action("ActionClearMem", "Clear &Memory", &TFormECMMain::ActionClearMemExecute);
    ActionExport = action("ActionExport", "&Export Data", &TFormECMMain::ActionExportExecute);
}

void TFormECMMain::BuildMenu()
{
    BuildFileMenu();
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("MenuTools"));
    tools->addAction(ActionSetup);
    tools->addSeparator();
    tools->addAction(ActionCheckBat);
    tools->addAction(ActionSetClock);
    tools->addSeparator();
    tools->addAction(ActionClearMem);
}

void TFormECMMain::BuildLayout()
{
    auto* client = Named(new QWidget(this), "ClientArea");
    setCentralWidget(client);
    auto* stack = new QVBoxLayout(client);
    stack->setContentsMargins(3, 3, 3, 3);
    stack->setSpacing(6);

    WariningLabel = Named(
        new TWrapLabel(
            QStringLiteral("Wait 10 seconds after turning on ECM unit before initiating commands."),
            client),
        "WariningLabel");
    WariningLabel->setFont(UiFont(8, true));
    WariningLabel->setAlignment(Qt::AlignCenter);
    // In a narrow window the warning takes a second line rather than being cut.
    WariningLabel->setFixedHeight(std::max(13, WariningLabel->fontMetrics().height()));
    stack->addWidget(WariningLabel);

    SetupButton = ActionButton(ActionSetup, "SetupButton", client);
    ButtonConnect = ActionButton(ActionConnect, "ButtonConnect", client);
    ButtonStart = ActionButton(ActionStart, "ButtonStart", client);
    stack->addWidget(ButtonRow(QStringLiteral("ECM Unit"), "ConnectionGroupBox", client,
                               {SetupButton, ButtonConnect, ButtonStart}));

    ButtonSetClock = ActionButton(ActionSetClock, "ButtonSetClock", client);
    ButtonCheckBat = ActionButton(ActionCheckBat, "ButtonCheckBat", client);
    stack->addWidget(ButtonRow(QStringLiteral("Utilities"), "UtilitiesGroupBox", client,
                               {ButtonSetClock, ButtonCheckBat, nullptr}));

    CollectDataButton = ActionButton(ActionCollect, "CollectDataButton", client);
    ClearMemoryButton = ActionButton(ActionClearMem, "ClearMemoryButton", client);
    ExportDataButton = ActionButton(ActionExport, "ExportDataButton", client);
    stack->addWidget(ButtonRow(QStringLiteral("ECM Data"), "DataGroupBox", client,
                               {CollectDataButton, ClearMemoryButton, ExportDataButton}));

    auto* dataView = Named(new QGroupBox(QStringLiteral("Data"), client), "DataViewGroupBox");
    auto* dataViewLayout = new QVBoxLayout(dataView);
    dataViewLayout->setContentsMargins(3, 3, 3, 3);
    // The lists above, the plot below; the operator moves the line between them.
    auto* dataSplitter = Named(new QSplitter(Qt::Vertical, dataView), "DataSplitter");
    // Neither the lists nor the plot can be dragged down to nothing.
    dataSplitter->setChildrenCollapsible(false);
    dataViewLayout->addWidget(dataSplitter);
    auto* dataGrid = Named(new QFrame(dataSplitter), "DataGridPanel");
    dataGrid->setFrameStyle(QFrame::Panel | QFrame::Raised);
    dataSplitter->addWidget(dataGrid);
    auto* columns = new QGridLayout(dataGrid);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(6);
    stack->addWidget(dataView, 1);

    auto* coresPanel = Named(new QFrame(dataGrid), "CoresPanel");
    coresPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* coresLayout = new QVBoxLayout(coresPanel);
    coresLayout->setContentsMargins(1, 1, 1, 1);
    coresLayout->setSpacing(0);
    CoresTitle = TitleLabel(QStringLiteral("Cores"), "CoresTitle", coresPanel);
    // The name of a file shown takes a second line when the column is narrow.
    CoresTitle->setWordWrap(true);
    CoresTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    coresLayout->addWidget(CoresTitle);
    CancelDownloadButton = Named(new QPushButton(QStringLiteral("Cancel Download"), coresPanel),
                                 "CancelDownloadButton");
    CancelDownloadButton->setToolTip(QStringLiteral("Stop the download (Esc)"));
    // Hidden until a download shows it; while hidden the guard ignores it, so Escape then clicks
    // nothing.
    CancelDownloadButton->hide();
    coresLayout->addWidget(CancelDownloadButton);
    connect(CancelDownloadButton, &QPushButton::clicked, this, &TFormECMMain::CancelDownloadClick);
    // While a command holds this window, this button still takes the mouse and keys when shown,
    // and Escape in the window clicks it.
    TCommandGuard::SetCancelControl(this, CancelDownloadButton);
    CoresListBox = DataList<TListBox>("CoresListBox", coresPanel);
    coresLayout->addWidget(CoresListBox, 1);

    auto* pointsPanel = Named(new QFrame(dataGrid), "CorePointsPanel");
    pointsPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* pointsLayout = new QVBoxLayout(pointsPanel);
    pointsLayout->setContentsMargins(1, 1, 1, 1);
    pointsLayout->setSpacing(0);
    pointsLayout->addWidget(
        TitleLabel(QStringLiteral("Core Points"), "CorePointsTitle", pointsPanel));
    PointsListBox = DataList<TPointsList>("PointsListBox", pointsPanel);
    QPalette cream = PointsListBox->palette();
    // A cream background sets the points list apart from the other lists.
    cream.setColor(QPalette::Base, QColor(255, 251, 240));
    PointsListBox->setPalette(cream);
    pointsLayout->addWidget(PointsListBox, 1);

    auto* infoPanel = Named(new QWidget(dataGrid), "ECMInfoPanel");
    auto* infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(2);
    ProgressListBox = Named(new TListBox(infoPanel), "ProgressListBox");
    infoLayout->addWidget(ProgressListBox, 1);

    auto* batData = Named(new QWidget(infoPanel), "BatDataPanel");
    batData->setFont(UiFont(10));
    auto* batGrid = new QGridLayout(batData);
    batGrid->setContentsMargins(0, 2, 0, 2);
    batGrid->setHorizontalSpacing(4);
    auto* tempCaption = new QLabel(QStringLiteral("Temperature:"), batData);
    auto* batCaption = new QLabel(QStringLiteral("Battery:"), batData);
    LabelTemp = Named(new QLabel(QStringLiteral("N/A"), batData), "LabelTemp");
    LabelBatV = Named(new QLabel(QStringLiteral("N/A"), batData), "LabelBatV");
    LabelTemp->setFont(UiFont(10, true));
    LabelBatV->setFont(UiFont(10, true));
    const int captionWidth =
        std::max(tempCaption->sizeHint().width(), batCaption->sizeHint().width());
    // Values line up at their designed column, nearer when the column is narrow.
    const int gap = std::max(0, ValueColumnX - captionWidth - 2 * batGrid->horizontalSpacing());
    // For example, an 80-pixel caption with 4-pixel spacing gives a 30-pixel spacer, so the values
    // start 118 pixels in; captions wider than 110 pixels get no spacer.
    batGrid->addWidget(tempCaption, 0, 0);
    batGrid->addWidget(batCaption, 1, 0);
    batGrid->addItem(new QSpacerItem(gap, 0, QSizePolicy::Preferred, QSizePolicy::Minimum), 0, 1);
    batGrid->addWidget(LabelTemp, 0, 2);
    batGrid->addWidget(LabelBatV, 1, 2);
    // The expanding last column takes the spare width, so the values stay on the left.
    batGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    batGrid->setColumnStretch(3, 1);
    infoLayout->addWidget(batData);

    LabelComPort = Named(new TFitLabel(QStringLiteral("N/A"), infoPanel), "LabelComPort");
    LabelComPort->setFont(UiFont(12, true));
    LabelComPort->setAlignment(Qt::AlignCenter);
    LabelComPort->setMinimumHeight(20);
    // Ignoring the text width keeps a long port name from widening the info column.
    LabelComPort->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    infoLayout->addWidget(LabelComPort);

    int column = 0;
    for (QWidget* panel :
         {static_cast<QWidget*>(coresPanel), static_cast<QWidget*>(pointsPanel), infoPanel}) {
        // Ignoring the contents' widths keeps the three columns at equal thirds.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        columns->addWidget(panel, 0, column);
        columns->setColumnStretch(column, 1);
        ++column;
    }

    connect(CoresListBox, &QListWidget::itemSelectionChanged, this,
            &TFormECMMain::CoresListBoxClick);

    dataSplitter->addWidget(BuildPlotPanel(dataSplitter));
    const int gridHeight = dataGrid->sizeHint().height();
    // The lists start at their natural height and the plot at 280 pixels, matching the extra
    // height the constructor gave the window.
    dataSplitter->setSizes({gridHeight, PlotPanelHeight});
    // A taller window gives both their share.
    dataSplitter->setStretchFactor(0, 1);
    dataSplitter->setStretchFactor(1, 1);
}

void TFormECMMain::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // Preferred widths of the serial, version and version-number panels, left to right.
    const std::array<int, 3> widths{200, 200, 50};
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new TStatusPanel(widths[i], bar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        bar->addWidget(StatusPanels[i]);
    }
}

void TFormECMMain::SetFocusOrder()
{
    const std::array<QWidget*, 11> order{SetupButton,       ButtonConnect,    ButtonStart,
                                         ButtonSetClock,    ButtonCheckBat,   CollectDataButton,
                                         ClearMemoryButton, ExportDataButton, ProgressListBox,
                                         CoresListBox,      PointsListBox};
    // Chains the buttons, then the three lists, in reading order; the plot comes after the points
    // list.
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setTabOrder(PointsListBox, CorePlot);
    SetupButton->setFocus();
}

void TFormECMMain::FormCreate()
{
    UpdateActions();
}

void TFormECMMain::UpdateActions()
{
    const bool idle = !TCommandGuard::Busy(this);
    // These need only an idle window; the unit commands below also need m_UnitFound.
    for (QAction* action : {ActionSetup, ActionConnect, ActionExport, ActionOpen})
        action->setEnabled(idle);
    for (QAction* action :
         {ActionSetClock, ActionCheckBat, ActionCollect, ActionClearMem, ActionStart})
        action->setEnabled(idle && m_UnitFound);
}

void TFormECMMain::CommandsBusyChanged()
{
    if (TCommandGuard::Busy(this)) {
        // The focus widget is recorded when the command starts, because the greyed buttons would
        // otherwise leave focus nowhere useful.
        m_focusBeforeCommand = focusWidget();
        UpdateActions();
        return;
    }
    UpdateActions();
    // Focus goes back only to a widget that is still enabled; a unit button greyed because the
    // unit was lost stays without focus.
    if (m_focusBeforeCommand && m_focusBeforeCommand->isEnabled())
        m_focusBeforeCommand->setFocus();
    m_focusBeforeCommand.clear();
    // A port that failed during the command and that it did not report is
    // told about as soon as the command is over.
    QTimer::singleShot(0, this, [this] { ReportLinkLoss(false); });
}

void TFormECMMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Placed only on the first show, so showing the window again keeps the place the operator
    // chose.
    if (!m_positioned) {
        m_positioned = true;
        PlaceOnScreen();
    }
    FormShow();
}

void TFormECMMain::PlaceOnScreen()
{
    const QScreen* shown = screen();
    if (shown == nullptr)
        return;
    // Centred; on a small or highly scaled screen, no larger than the screen.
    const QRect available = shown->availableGeometry();
    // The frame's extra size is taken off the screen's size so the bound covers the title bar too.
    // The minimum size wins last: the window is never narrower than 428 pixels, even on a smaller
    // screen.
    const QSize decoration = frameGeometry().size() - size();
    resize(size().boundedTo(available.size() - decoration).expandedTo(minimumSize()));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // After centring, the top and left edges are clamped so the title bar stays on screen when the
    // window is larger than the available area.
    frame.moveTop(std::max(frame.top(), available.top()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    move(frame.topLeft());
}

void TFormECMMain::FormShow()
{
    UpdatePortLabel();
}

void TFormECMMain::closeEvent(QCloseEvent* event)
{
    // A running command is stopped as Cancel stops it (a download's file
    // stays as incomplete); the window closes once the command has ended.
    if (TCommandGuard::Busy(this)) {
        event->ignore();
        StopAndClose();
        return;
    }
    // The link timer stops before the settings are saved, so it fires no more while the window
    // closes.
    LinkTimer->stop();
    FormClose();
    event->accept();
}

void TFormECMMain::FormClose()
{
    // Saved here rather than at destruction, while the log can still say
    // that the settings were not stored.
    QString reason;
    // Save returns false and fills reason when it cannot store the settings.
    if (!m_Settings.Save(&reason))
        m_SoftwareLog->LogError(QStringLiteral("Settings not saved: ") + reason, SourceName, 40);
    m_SoftwareLog->LogInfo(QStringLiteral("****** PROGRAM ENDING ******"), SourceName, 41);
    // A log on a stalled disk must not keep the program from ending.
    m_SoftwareLog->Drain();
}

void TFormECMMain::UseRunPort(const QString& port, const QString& description)
{
    // The chosen port is kept in the settings as the run port, and its description is kept for the
    // label and title.
    m_Settings.SetRunComPort(port);
    m_RunPortDescription = description;
    UpdatePortLabel();
}

void TFormECMMain::OfferSimulator(TSimulatorStart start)
{
    m_SimulatorStart = std::move(start);
}

void TFormECMMain::UpdatePortLabel()
{
    UpdateWindowTitle();
    const bool run = m_Settings.HasRunComPort();
    // Without a run port, the label gets empty strings for the run port and its description, and
    // shows only the open state and the opened name.
    LabelComPort->setText(PortLabelText(m_Port && m_Port->bIsOpen(), m_OpenPortName,
                                        run ? m_Settings.ComPort() : QString(),
                                        run ? m_RunPortDescription : QString()));
}

void TFormECMMain::UpdateWindowTitle()
{
    setWindowTitle(MainWindowTitle(m_ShownFile, m_ShownComplete,
                                   m_Settings.HasRunComPort() ? m_RunPortDescription : QString()));
}

void TFormECMMain::SetUnitStatus(const QString& serial, const QString& version)
{
    StatusPanels[0]->setText(serial);
    StatusPanels[1]->setText(version);
}

void TFormECMMain::AddProgress(const QString& text)
{
    m_ProgressView.AddText(text);
}

void TFormECMMain::ReportInfo(const QString& message, int32_t line)
{
    AddProgress(message);
    m_SoftwareLog->LogInfo(message, SourceName, line);
    // The box title is the first 20 characters of the message.
    Dialogs().Message(this, TBoxIcon::Information, message.left(20), message);
}

bool TFormECMMain::ReportError(const QString& message, int32_t line, const QString& given,
                               const QString& offer)
{
    // A command that failed because the unit's port went away says so in its
    // one box; one tried while the unit is gone says that.
    QString detail = NoticeLinkLoss(false);
    // The link-loss notice and the given detail are joined on separate lines; for example, notice
    // "A" and detail "B" give "A" and "B" on two lines. Only when both are empty and the link is
    // lost is the waiting text used.
    if (!given.isEmpty())
        detail += (detail.isEmpty() ? QString() : QStringLiteral("\n")) + given;
    if (detail.isEmpty() && m_Link->State() == TLinkWatch::lsLost)
        detail = m_Link->WaitingText();
    AddProgress(message);
    m_SoftwareLog->LogError(message, SourceName, line);
    if (!detail.isEmpty())
        m_SoftwareLog->LogError(detail, SourceName, line);
    // With an offer, the result is the box's answer; every other path returns false.
    if (!offer.isEmpty())
        return Dialogs().MessageWithOffer(this, TBoxIcon::Error, message.left(20), message, detail,
                                          offer);
    if (detail.isEmpty())
        Dialogs().Message(this, TBoxIcon::Error, message.left(20), message);
    else
        Dialogs().MessageWithDetail(this, TBoxIcon::Error, message.left(20), message, detail);
    return false;
}

void TFormECMMain::ShowSetup(int page)
{
    AddProgress(QStringLiteral("Showing Settings"));
    // The dialog lives on the stack and edits m_Settings in place; Exec blocks until it closes.
    TFormSetup setup(&m_Settings, this);
    setup.SetActivePage(page);
    Dialogs().Exec(setup);
    // The display units may have changed.
    UpdatePointsList();
}

void TFormECMMain::ActionSetupExecute()
{
    // A second command on a window that is already busy fails to acquire and returns without
    // showing the dialog.
    TCommandGuard guard(this);
    if (!guard.Acquired())
        return;
    ShowSetup(0);
}

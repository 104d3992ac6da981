/*
 * Runs one survey on the unit inside a modal tool window: five caption rows, each paired with a
 * circle shape that a blink helper animates while its step runs. The constructor starts RunTimer,
 * so the sequence begins from the event loop once the dialog is up. RunTimerTimer then drives
 * vRunSurvey through four steps, each wrapped by bRunStep, which lights the step's shape, runs one
 * port command and marks the shape passed or failed. m_running gates Escape, close and reject;
 * m_aborted stops later steps. ShowOutcome writes the ending into the title.
 */
#include "ui/dialogs/fSurvey.h"

#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"
#include "settings/Settings.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/widgets/BlinkShape.h"
#include "ui/widgets/SaveCursor.h"
#include "ui/widgets/ShapeCircle.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

namespace {

// Sized in pixels, not points, so the fixed heights set below are measured against the same units
// as the text.
QFont TahomaFont(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TSurveyForm::TSurveyForm(QWidget* owner, TSettings* settings, TSerialPort* port)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_port(port), m_settings(settings)
{
    BuildLayout();

    connect(RunTimer, &QTimer::timeout, this, &TSurveyForm::RunTimerTimer);
    connect(BitBtnAbort, &QPushButton::clicked, this, &TSurveyForm::BitBtnAbortClick);
    connect(BitBtnOk, &QPushButton::clicked, this, &TSurveyForm::BitBtnDoneClick);

    // Overrides the 500 ms that BuildLayout set: the first timeout comes a quarter second after
    // the event loop picks the timer up, for example once exec shows the dialog.
    RunTimer->setInterval(250);
    RunTimer->start();
    // DisplayTimer exists only after BuildLayout, so the blink helper must be made after it; it
    // paces the blinking at the 500 ms set there.
    m_blink = std::make_unique<TBlinkShape>(DisplayTimer);
    vResetShapes();

    // The open-ended waits of steps 3 and 4 keep this dialog working (Abort).
    SetProcessEventsHook([] { QCoreApplication::processEvents(); });
}

TSurveyForm::~TSurveyForm()
{
    // Clears the hook so waits that run after this dialog is gone no longer process events on its
    // behalf.
    SetProcessEventsHook({});
}

void TSurveyForm::BuildLayout()
{
    setWindowTitle(QStringLiteral("Survey"));
    setObjectName(QStringLiteral("SurveyForm"));
    setFont(TahomaFont(11));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    TitlePanel = new QLabel(QStringLiteral("Running Survey"), this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setAlignment(Qt::AlignCenter);
    TitlePanel->setFont(TahomaFont(19));
    TitlePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    TitlePanel->setFixedHeight(26);
    root->addWidget(TitlePanel);

    auto* progressGrid = new QWidget(this);
    progressGrid->setObjectName(QStringLiteral("ProgressGridPanel"));
    auto* grid = new QGridLayout(progressGrid);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    grid->setColumnStretch(0, 80);
    grid->setColumnStretch(1, 20);

    // One table ties each caption to the members the loop fills in, so the row order 1 to 5 and
    // the member pointers cannot drift apart.
    const struct
    {
        QLabel** label;
        const char* labelName;
        const char* caption;
        TShapeCircle** shape;
        const char* shapeName;
    } rows[] = {
        {&LabelStart, "LabelStart", "1. Starting Survey Mode", &ShapeStart, "ShapeStart"},
        {&LabelEnterName, "LabelEnterName", "2. Sending Survey Name", &ShapeSendingName,
         "ShapeSendingName"},
        {&LabelWaitingForWand, "LabelWaitingForWand", "3. Waiting For Voltage",
         &ShapeWaitingForWand, "ShapeWaitingForWand"},
        {&LabelCollectingData, "LabelCollectingData", "4. Voltage On. Collecting Data.",
         &ShapeWaitingForFinish, "ShapeWaitingForFinish"},
        {&LabelDone, "LabelDone", "5. Done. Ready To Collect Data.", &ShapeDone, "ShapeDone"},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromLatin1(r.caption), progressGrid);
        label->setObjectName(QString::fromLatin1(r.labelName));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(TahomaFont(13));
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* shape = new TShapeCircle(progressGrid);
        shape->setObjectName(QString::fromLatin1(r.shapeName));
        grid->addWidget(label, row, 0);
        grid->addWidget(shape, row, 1);
        // Each of the five step rows gets the same stretch, so they share the height equally.
        grid->setRowStretch(row, 20);
        *r.label = label;
        *r.shape = shape;
        ++row;
    }
    // The sixth row is empty and sized to its contents.
    grid->setRowStretch(row, 0);
    root->addWidget(progressGrid, 1);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("ButtonsGridPanel"));
    buttons->setFixedHeight(41);
    auto* buttonGrid = new QGridLayout(buttons);
    buttonGrid->setContentsMargins(4, 4, 4, 4);
    buttonGrid->setColumnStretch(0, 50);
    buttonGrid->setColumnStretch(1, 50);
    BitBtnAbort = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                  QStringLiteral("Abort"), buttons);
    BitBtnAbort->setObjectName(QStringLiteral("BitBtnAbort"));
    // Abort never becomes the default, so pressing Enter while it has focus does not ask to
    // cancel.
    BitBtnAbort->setAutoDefault(false);
    BitBtnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                               QStringLiteral("OK"), buttons);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    // OK is the default, but it is disabled while the sequence runs, so Enter only closes the
    // dialog once the sequence is over.
    BitBtnOk->setDefault(true);
    for (QPushButton* button : {BitBtnAbort, BitBtnOk})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    buttonGrid->addWidget(BitBtnAbort, 0, 0);
    buttonGrid->addWidget(BitBtnOk, 0, 1);
    root->addWidget(buttons);

    DisplayTimer = new QTimer(this);
    DisplayTimer->setObjectName(QStringLiteral("DisplayTimer"));
    DisplayTimer->setInterval(500);
    RunTimer = new QTimer(this);
    RunTimer->setObjectName(QStringLiteral("RunTimer"));
    RunTimer->setInterval(500);

    resize(239, 311);
}

void TSurveyForm::vResetShapes()
{
    for (TShapeCircle* shape :
         {ShapeStart, ShapeSendingName, ShapeWaitingForWand, ShapeWaitingForFinish, ShapeDone})
        ResetShape(shape);
}

void TSurveyForm::RunTimerTimer()
{
    // Stopped first so the sequence runs once; vRunSurvey then blocks inside this slot until the
    // steps end, with events pumped only by the hook.
    RunTimer->stop();
    BitBtnOk->setEnabled(false);
    BitBtnAbort->setEnabled(true);
    m_running = true;
    // OK must come back however the sequence ends, or the dialog could not close.
    struct TFinished
    {
        TSurveyForm& Form;
        ~TFinished()
        {
            Form.m_running = false;
            Form.BitBtnOk->setEnabled(true);
            Form.BitBtnAbort->setEnabled(false);
            Form.ShowOutcome();
        }
    } finished{*this};
    // The data name is read from the settings at the moment the sequence starts.
    vRunSurvey(m_settings->DataName());
}

void TSurveyForm::vRunSurvey(const QByteArray& name)
{
    m_blink->vSetStep(1);
    // A failed step returns at once and leaves the later shapes untouched; the TFinished object in
    // RunTimerTimer then restores the buttons and the title.
    if (!bStepStart())
        return;
    if (!bStepSendName(name))
        return;
    if (!bStepWaitVoltage())
        return;
    m_blink->vSetStep(-1);
    // An Abort confirmed during the last wait may still let that wait return true; checking the
    // flag keeps it from being reported as passed.
    if (!bStepWaitFinish() || m_aborted)
        return;
    m_blink->vSetShape(ShapeDone);
    m_blink->vFinish(true);
    m_passed = true;
}

void TSurveyForm::ShowOutcome()
{
    // The order decides the title: an abort wins over a pass, and both win over a port failure.
    // For example, an abort during step 4 on a port that also failed still reads "Survey Aborted".
    if (m_aborted)
        TitlePanel->setText(QStringLiteral("Survey Aborted"));
    else if (m_passed)
        TitlePanel->setText(QStringLiteral("Survey Finished"));
    else if (m_port->bFailed())
        TitlePanel->setText(QStringLiteral("Connection Lost"));
    else
        TitlePanel->setText(QStringLiteral("Survey Failed"));
}

bool TSurveyForm::bRunStep(TShapeCircle* shape, const std::function<bool()>& command)
{
    // An Abort that came while the previous step was ending stops here.
    if (m_aborted)
        return false;
    // The wait cursor is set for the length of one step's command.
    TSaveCursor cursor(Qt::WaitCursor);
    m_blink->vSetShape(shape);
    const bool passed = command();
    m_blink->vFinish(passed);
    // ConnectionLost goes out only when the step failed and the port reports failure; a refusal
    // from the unit on a working port emits nothing.
    if (!passed && m_port->bFailed())
        emit ConnectionLost();
    return passed;
}

bool TSurveyForm::bStepStart()
{
    return bRunStep(ShapeStart, [this] { return bStartSurvey(*m_port); });
}

bool TSurveyForm::bStepSendName(const QByteArray& name)
{
    // The name is captured by reference; this is fine because the lambda runs inside bRunStep,
    // before this call returns.
    return bRunStep(ShapeSendingName, [this, &name] { return bSendSurveyName(*m_port, name); });
}

bool TSurveyForm::bStepWaitVoltage()
{
    return bRunStep(ShapeWaitingForWand, [this] { return bWaitForVoltage(*m_port); });
}

bool TSurveyForm::bStepWaitFinish()
{
    return bRunStep(ShapeWaitingForFinish, [this] { return bWaitForSurveyEnd(*m_port); });
}

void TSurveyForm::BitBtnAbortClick()
{
    // Before the sequence starts, the question holds it back, so that a Yes
    // finds nothing under way.
    const bool notStarted = RunTimer->isActive();
    RunTimer->stop();
    // On No, the timer restarts only if it was running before, so a refused Abort lets the
    // sequence begin; the full 250 ms interval starts over.
    if (!Dialogs().Question(this, QStringLiteral("Are you sure?"),
                            QStringLiteral("Are you sure you want to cancel this survey? All "
                                           "data collected will be lost."))) {
        if (notStarted)
            RunTimer->start();
        return;
    }
    // Set before vAbort, so that bRunStep refuses any further step and vRunSurvey treats the
    // ending as an abort rather than a pass.
    m_aborted = true;
    m_port->vAbort();
    // Blocks the GUI thread for half a second before the stop command is sent; no events are
    // processed during it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bStopSurvey(*m_port);
    // When the sequence never started there is no TFinished object to restore the buttons and
    // title, so they are set here the same way.
    if (notStarted) {
        BitBtnOk->setEnabled(true);
        BitBtnAbort->setEnabled(false);
        ShowOutcome();
    }
}

void TSurveyForm::BitBtnDoneClick()
{
    accept();
}

void TSurveyForm::keyPressEvent(QKeyEvent* event)
{
    // No Cancel button: Escape must not close the dialog behind the sequence's back.
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed, so QDialog never turns it into reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSurveyForm::closeEvent(QCloseEvent* event)
{
    // While the sequence runs, the window's close request is refused; afterwards closing works as
    // usual.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSurveyForm::reject()
{
    // Reject from any source does nothing while the sequence runs, so the dialog cannot end while
    // steps are still under way.
    if (m_running)
        return;
    QDialog::reject();
}

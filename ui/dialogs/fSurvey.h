#pragma once

#include <QByteArray>
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class TBlinkShape;
class TSerialPort;
class TSettings;
class TShapeCircle;

// Runs one survey on the unit and shows its five steps.
class TSurveyForm : public QDialog
{
    Q_OBJECT

public:
    TSurveyForm(QWidget* owner, TSettings* settings, TSerialPort* port);
    ~TSurveyForm() override;

    void vResetShapes();
    void vRunSurvey(const QByteArray& name);

    bool bStepStart();
    bool bStepSendName(const QByteArray& name);
    bool bStepWaitVoltage();
    bool bStepWaitFinish();

    void RunTimerTimer();
    void BitBtnAbortClick();
    void BitBtnDoneClick();

    // Controls, named as designed.
    QLabel* TitlePanel = nullptr;
    QLabel* LabelStart = nullptr;
    QLabel* LabelEnterName = nullptr;
    QLabel* LabelWaitingForWand = nullptr;
    QLabel* LabelCollectingData = nullptr;
    QLabel* LabelDone = nullptr;
    TShapeCircle* ShapeStart = nullptr;
    TShapeCircle* ShapeSendingName = nullptr;
    TShapeCircle* ShapeWaitingForWand = nullptr;
    TShapeCircle* ShapeWaitingForFinish = nullptr;
    TShapeCircle* ShapeDone = nullptr;
    QPushButton* BitBtnAbort = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QTimer* DisplayTimer = nullptr;
    QTimer* RunTimer = nullptr;

    TBlinkShape* Blink() const { return m_blink.get(); }

signals:
    // A step failed because the unit's port went away; the dialog stays
    // until the operator closes it.
    void ConnectionLost();

public:
    bool bRunning() const { return m_running; }
    bool bAborted() const { return m_aborted; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildLayout();
    bool bRunStep(TShapeCircle* shape, const std::function<bool()>& command);
    // The title says how the sequence ended, in words.
    void ShowOutcome();

    TSerialPort* m_port = nullptr;
    TSettings* m_settings = nullptr;
    std::unique_ptr<TBlinkShape> m_blink;
    bool m_running = false;
    bool m_passed = false;
    // An Abort was confirmed: nothing but the stop command goes to the unit.
    bool m_aborted = false;
};

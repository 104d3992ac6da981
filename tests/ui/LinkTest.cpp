// The window when the unit's port goes away and comes back: the real window,
// the real serial port and a fake unit behind a stable link that hangs up and
// is plugged in again on a new terminal. Each case runs in its own process,
// since the log manager starts once per run.
#include "DumpText.h"
#include "FakeUnit.h"
#include "WindowFixture.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "log/LogManager.h"
#include "model/ECMData.h"
#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/BlinkShape.h"
#include "session/DownloadProgress.h"
#include "ui/widgets/ListBox.h"
#include "session/SerialPortList.h"
#include "ui/widgets/ShapeCircle.h"
#include "ui/main/fMain.h"
#include "ui/dialogs/fSurvey.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono;
using TMs = TFakeUnit::TMs;

const QByteArray Identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";
const QByteArray OtherIdentity = "\r\nECM V3.05\r\nSerial #ECM09999\r\n>";
const QByteArray BatteryReply =
    "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>";
const QString Disconnected = "Read failed: the device was disconnected";
const QString SurveyRedo = "Then run the survey again with Start: it was cut short.";

// The longest a failure may take to be told, and the share of one core the
// program may use while it waits (both generous for a loaded machine).
constexpr milliseconds ReportBound{2000};
constexpr double IdleShare = 0.25;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU time and wall time over a stretch of the test.
class TCpuMeter
{
public:
    TCpuMeter() : m_cpu(ProcessCpuSeconds()), m_wall(steady_clock::now()) {}
    double Share() const
    {
        const double wall = duration<double>(steady_clock::now() - m_wall).count();
        return (ProcessCpuSeconds() - m_cpu) / wall;
    }

private:
    double m_cpu;
    steady_clock::time_point m_wall;
};

QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString SoftwareLog()
{
    return ReadFile(TLogManager::DatedLogName(DefaultSettingsFolder() + "Logs",
                                              QDate::currentDate(), "#Software.txt"));
}

} // namespace

class TLinkTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:
    QString Link() const { return m_unit->PortPath(); }
    QString LostBox() const { return "Connection lost on " + Link(); }
    QString LostText(const QString& redo = {}) const
    {
        return "The port " + Link() + " went away (" + Disconnected +
               "). Check the cable and the USB plug, and that the unit is switched on and its "
               "battery charged. The program reconnects when the unit is back." +
               (redo.isEmpty() ? QString() : " " + redo);
    }

    // What the pretend system lists: the unit's terminal as a USB adapter
    // with m_adapterSerial; nothing when that is empty, so the unit is known
    // by its place only.
    std::vector<TPortIdentity> Listed() const
    {
        const QString at = m_unit ? m_unit->SlavePath() : QString();
        if (m_adapterSerial.isEmpty() || at.isEmpty())
            return {};
        TPortIdentity port;
        port.PortName = "ttyUSB0";
        port.SystemLocation = at;
        port.VendorId = 0x0403;
        port.ProductId = 0x6001;
        port.SerialNumber = m_adapterSerial;
        return {port};
    }

    void Connected()
    {
        m_unit->Start();
        Open(Link());
        if (QTest::currentTestFailed())
            return;
        Trigger("ActionConnect");
        QCOMPARE(Progress().last(), "Connected to ECM on " + Link());
        QCOMPARE(PortLabel(), "Connected on " + Link());
    }

    // Waits, processing events, until the condition holds; the time it
    // first held, or nothing after the time-out.
    static std::optional<steady_clock::time_point> WaitFor(const std::function<bool()>& done,
                                                           milliseconds timeout)
    {
        const auto end = steady_clock::now() + timeout;
        while (!done()) {
            if (steady_clock::now() > end)
                return std::nullopt;
            QTest::qWait(20);
        }
        return steady_clock::now();
    }
    bool BoxShown(const QString& text)
    {
        for (const TScriptedDialogs::TShown& shown : Boxes().Shown())
            if (shown.Text == text)
                return true;
        return false;
    }
    const TScriptedDialogs::TShown& LastBox() { return Boxes().Shown().back(); }

    // The loss was told within the bound, the window says the unit is
    // disconnected, and one box said what went away.
    void CheckLost(steady_clock::time_point told, const QString& box, const QString& detail)
    {
        QVERIFY(m_unit->HungUpAt().time_since_epoch().count() != 0);
        const auto took = duration_cast<milliseconds>(told - m_unit->HungUpAt());
        QVERIFY2(took < ReportBound, qPrintable(QString::number(took.count()) + " ms"));
        QCOMPARE(PortLabel(), QString("Not connected."));
        QCOMPARE(Panel(0), QString("Disconnected"));
        QCOMPARE(Panel(1), QString());
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("N/A"));
        QCOMPARE(Control<QLabel>("LabelTemp")->text(), QString("N/A"));
        QCOMPARE(Progress().count("Connection lost on " + Link()), 1);
        int boxes = 0;
        for (const TScriptedDialogs::TShown& shown : Boxes().Shown())
            boxes += shown.Icon == TBoxIcon::Error ? 1 : 0;
        QCOMPARE(boxes, 1);
        QCOMPARE(LastBox().Text, box);
        QCOMPARE(LastBox().Detail, detail);
    }

    // The unit comes back on its own; the program waits for it idle, takes it
    // back, and its commands work again.
    void CheckBack(const QByteArray& received)
    {
        const TCpuMeter waiting;
        const QString back = "Reconnected to ECM on " + Link();
        QVERIFY(WaitFor([&] { return Progress().contains(back); }, milliseconds(10000)));
        QVERIFY2(waiting.Share() < IdleShare, qPrintable(QString::number(waiting.Share())));
        QCOMPARE(PortLabel(), "Connected on " + Link());
        QCOMPARE(Panel(0), QString("ECM03117"));
        QCOMPARE(Panel(1), QString("3.02"));
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        QVERIFY(WaitFor([] { return SoftwareLog().contains(":Info:Reconnected to ECM on "); },
                        milliseconds(5000)));
        m_unit->Finish();
        QCOMPARE(m_unit->Received(), received);
        QCOMPARE(m_unit->Failure(), QString());
    }

    void SetDataName(const QString& name)
    {
        Boxes().ExpectDialog("FormSetup", [name](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("DataNameEdit")->setText(name);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
    }
    // The survey up to the open-ended waits.
    void ScriptSurveyStart()
    {
        m_unit->Expect("*").Answer("*\r\n[202]");
        m_unit->Expect("6").Answer("\r\n[203]");
        m_unit->Expect("CORE-1#").Answer("CORE-1\r\n[204]");
    }
    // Runs a survey that the port's going away cuts short in the given step.
    void SurveyCutShort(TShapeCircle* TSurveyForm::*failedShape, int failedStep)
    {
        SetDataName("CORE-1");
        std::optional<steady_clock::time_point> ended;
        double share = 1;
        Boxes().ExpectDialog("SurveyForm", [&](QDialog& dialog) {
            auto& survey = static_cast<TSurveyForm&>(dialog);
            const TCpuMeter meter;
            ended = WaitFor(
                [&] {
                    return !survey.RunTimer->isActive() && !survey.bRunning() &&
                           survey.BitBtnOk->isEnabled();
                },
                milliseconds(20000));
            share = meter.Share();
            QVERIFY(ended);
            QCOMPARE((survey.*failedShape)->Colour(), TBlinkShape::FailedColour);
            const std::vector<TShapeCircle*> shapes{survey.ShapeStart, survey.ShapeSendingName,
                                                    survey.ShapeWaitingForWand,
                                                    survey.ShapeWaitingForFinish};
            for (int step = 0; step + 1 < failedStep; ++step)
                QCOMPARE(shapes[step]->Colour(), TBlinkShape::PassedColour);
            QCOMPARE(survey.TitlePanel->text(), QString("Connection Lost"));
            // The window behind it says so at once, not after OK.
            QCOMPARE(PortLabel(), QString("Not connected."));
            QCOMPARE(Panel(0), QString("Disconnected"));
            QCOMPARE(Progress().count(LostBox()), 1);
            // The window shows no box while the survey is shown.
            for (const TScriptedDialogs::TShown& shown : Boxes().Shown())
                QVERIFY(shown.Kind != TScriptedDialogs::TKind::Message);
            QTest::mouseClick(survey.BitBtnOk, Qt::LeftButton);
        });
        Boxes().ExpectMessage(TBoxIcon::Error, LostBox());
        Trigger("ActionStart");
        QVERIFY(ended);
        // The step failed soon after the port went, the CPU idle while it waited.
        const auto took = duration_cast<milliseconds>(*ended - m_unit->HungUpAt());
        QVERIFY2(took < ReportBound, qPrintable(QString::number(took.count()) + " ms"));
        QVERIFY2(share < IdleShare, qPrintable(QString::number(share)));
        const auto told = WaitFor([&] { return BoxShown(LostBox()); }, milliseconds(3000));
        QVERIFY(told);
        // Told once the operator has closed the survey.
        QCOMPARE(LastBox().Detail, LostText(SurveyRedo));
        QCOMPARE(PortLabel(), QString("Not connected."));
        QCOMPARE(Panel(0), QString("Disconnected"));
        QCOMPARE(Progress().count(LostBox()), 1);
    }

    QString m_adapterSerial;

private slots:
    void init()
    {
        StartFixture(TFakeUnit::AtStableLink);
        SetSerialPortIdentityLister([this] { return Listed(); });
    }
    void cleanup()
    {
        const QStringList problems = EndFixture();
        SetSerialPortIdentityLister({});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void hangUpMidDownloadThenBack()
    {
        const QByteArray part = "\r\n" + UnitCoreText("CORE-A", 1704103200, 3, 0.01) +
                                UnitCoreText("CORE-B", 1704189600, 2, 0.01);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(part).Delay(TMs(1000)).HangUp();
        m_unit->Delay(TMs(2000)).ComeBack();
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        Connected();

        // The message the download's own failure gives, for the lines that came.
        TECMData scratch;
        TDownloadProgress expected([](const QString&) {}, scratch);
        for (const QByteArray& line : part.split('\n'))
            expected.LineReceived(QString::fromLatin1(line).trimmed());
        TDownloadResult cut;
        cut.End = dePortFailed;
        cut.PortError = Disconnected;
        Boxes().ExpectMessage(TBoxIcon::Error, expected.FailureText(cut));
        Trigger("ActionCollect");
        CheckLost(steady_clock::now(), expected.FailureText(cut),
                  LostText("Then Collect Data again: the download was cut short."));
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 0);
        CheckBack("HFHA");
    }

    void hangUpInSurveyStepThreeThenBack()
    {
        m_unit->Expect("H").Answer(Identity);
        ScriptSurveyStart();
        m_unit->Delay(TMs(1500)).HangUp().Delay(TMs(1500)).ComeBack();
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        Connected();
        SurveyCutShort(&TSurveyForm::ShapeWaitingForWand, 3);
        CheckBack("H*6CORE-1#HA");
    }

    void hangUpInSurveyStepFourThenBack()
    {
        m_unit->Expect("H").Answer(Identity);
        ScriptSurveyStart();
        m_unit->Delay(TMs(500)).Answer("\r\n[205]").Delay(TMs(1500)).HangUp();
        m_unit->Delay(TMs(1500)).ComeBack();
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        Connected();
        SurveyCutShort(&TSurveyForm::ShapeWaitingForFinish, 4);
        CheckBack("H*6CORE-1#HA");
    }

    // A termination signal or the window's close during a download: the
    // download stops as Cancel stops it, its file stays as incomplete, and
    // the window closes, its log finished.
    // Asked to end while a box of another window waits for an answer: the
    // box gets its safe answer and the program ends.
    void stoppedWhileABoxWaits()
    {
        m_unit->Start();
        Open(Link());
        QDialog box;
        box.setModal(true);
        QTimer::singleShot(0, m_window.get(), [this] { m_window->StopAndClose(); });
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 5000);
        QVERIFY(SoftwareLog().contains("****** PROGRAM ENDING ******"));
    }

    void stoppedDuringDownload_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("signal") << true;
        QTest::newRow("close") << false;
    }

    void stoppedDuringDownload()
    {
        QFETCH(bool, bySignal);
        // Each row counts its own kept file.
        QDir(m_data.path() + "/Downloads").removeRecursively();
        QByteArray dump = "\r\n";
        for (int i = 0; i < 20; ++i)
            dump += UnitCoreText("CORE-" + QByteArray::number(i), 1704103200 + i, 20, 0.01);
        m_unit->SetPacing(true);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        Connected();
        QTimer poll;
        poll.setInterval(30);
        bool signalled = false;
        connect(&poll, &QTimer::timeout, [&] {
            const QString title = Control<QLabel>("CoresTitle")->text();
            if (signalled || !title.startsWith("Receiving: ") ||
                title.section(' ', 1, 1).toInt() < 20)
                return;
            signalled = true;
            if (bySignal)
                m_window->StopAndClose();
            else
                m_window->close();
        });
        poll.start();
        Boxes().ExpectMessage(
            TBoxIcon::Information,
            QRegularExpression("Download cancelled after \\d+ lines\\. The cores shown are "
                               "unchanged\\. The unit goes on sending until the end of its "
                               "memory; the next command waits until it has finished\\."));
        Trigger("ActionCollect");
        poll.stop();
        QVERIFY(signalled);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 5000);
        const QStringList incomplete =
            QDir(m_data.path() + "/Downloads").entryList({"* incomplete.ecmdump"});
        QCOMPARE(incomplete.size(), 1);
        const QByteArray kept = ReadFile(m_data.path() + "/Downloads/" + incomplete[0]).toLatin1();
        QVERIFY(kept.size() > 100 && kept.size() < dump.size());
        QVERIFY(SoftwareLog().contains("****** PROGRAM ENDING ******"));
    }

    // Nothing runs when the port goes: the window finds out by itself.
    void hangUpBetweenCommandsThenBack()
    {
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        m_unit->Delay(TMs(1500)).HangUp().Delay(TMs(2000)).ComeBack();
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        Connected();
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        Boxes().ExpectMessage(TBoxIcon::Error, LostBox());
        // Once the window has repainted after the command, it only waits.
        QTest::qWait(100);
        const TCpuMeter idle;
        const auto told = WaitFor([&] { return BoxShown(LostBox()); }, milliseconds(5000));
        QVERIFY(told);
        QVERIFY2(idle.Share() < IdleShare, qPrintable(QString::number(idle.Share())));
        CheckLost(*told, LostBox(), LostText());
        QVERIFY(WaitFor([] { return SoftwareLog().contains(":Erro:Connection lost on "); },
                        milliseconds(5000)));
        CheckBack("HAHA");
    }

    // A USB adapter is known by its identity: another one where the unit's
    // was is never opened; the unit's own is, once it is back.
    void anotherDeviceIsNotTaken()
    {
        m_adapterSerial = "A9X3K2";
        m_unit->Expect("H").Answer(Identity).Delay(TMs(500)).HangUp().Delay(TMs(500)).ComeBack();
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        Connected();
        m_adapterSerial = "B7Q1Z0";
        Boxes().ExpectMessage(TBoxIcon::Error, LostBox());
        QVERIFY(WaitFor([&] { return BoxShown(LostBox()); }, milliseconds(5000)));
        QVERIFY(WaitFor([&] { return !m_unit->SlavePath().isEmpty(); }, milliseconds(5000)));
        QTest::qWait(3000);
        QCOMPARE(m_unit->Received(), QByteArray("H"));
        QCOMPARE(PortLabel(), QString("Not connected."));
        QVERIFY(!Progress().last().startsWith("Reconnected"));

        m_adapterSerial = "A9X3K2";
        CheckBack("HHA");
    }

    // The same adapter, but another unit behind it: told, not taken.
    void anotherUnitAtTheDeviceIsReported()
    {
        m_unit->Expect("H").Answer(Identity).Delay(TMs(500)).HangUp().Delay(TMs(500)).ComeBack();
        m_unit->Expect("H").Answer(OtherIdentity).Expect("H").Answer(OtherIdentity);
        Connected();
        Boxes().ExpectMessage(TBoxIcon::Error, LostBox());
        const QString other = "Another unit (ECM09999) answered on " + Link() + "; not connected.";
        Boxes().ExpectMessage(TBoxIcon::Error, other);
        QVERIFY(WaitFor([&] { return BoxShown(other); }, milliseconds(8000)));
        QCOMPARE(LastBox().Detail, QString("The program was connected to ECM03117 and does not "
                                           "take another unit on its own. Press Connect to use "
                                           "the unit that is there now."));
        QCOMPARE(PortLabel(), QString("Not connected."));
        QCOMPARE(Panel(0), QString());
        QCOMPARE(Control<QTimer>("LinkTimer")->isActive(), false);
        // The operator may take it.
        Trigger("ActionConnect");
        QCOMPARE(Panel(0), QString("ECM09999"));
        QCOMPARE(PortLabel(), "Connected on " + Link());
        m_unit->Finish();
        QCOMPARE(m_unit->Received(), QByteArray("HHH"));
    }

    // A port chosen in Setup while the unit is gone ends the wait for it.
    void anotherPortChosenEndsTheWait()
    {
        m_unit->Expect("H").Answer(Identity).Delay(TMs(300)).HangUp();
        m_unit->Delay(TMs(2500)).ComeBack();
        Connected();
        Boxes().ExpectMessage(TBoxIcon::Error, LostBox());
        QVERIFY(WaitFor([&] { return BoxShown(LostBox()); }, milliseconds(5000)));
        const QString other = m_data.filePath("ttyOther");
        Boxes().ExpectDialog("FormSetup", [&](QDialog& dialog) {
            auto* ports = dialog.findChild<QComboBox*>("ComboBoxPortSelect");
            ports->addItem(other);
            ports->setCurrentIndex(ports->count() - 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        const QString stopped = "No longer waiting for the unit on " + Link();
        QVERIFY(WaitFor([&] { return Progress().contains(stopped); }, milliseconds(3000)));
        QVERIFY(WaitFor([&] { return !m_unit->SlavePath().isEmpty(); }, milliseconds(5000)));
        QTest::qWait(1500);
        QCOMPARE(PortLabel(), QString("Not connected."));
        QCOMPARE(Progress().last(), stopped);
        m_unit->Finish();
        QCOMPARE(m_unit->Received(), QByteArray("H"));
    }

    // Connect reopens a port that failed: it says what is wrong while the
    // unit is gone, and works as soon as it is back.
    void connectAfterAFailedPort()
    {
        m_adapterSerial = "A9X3K2";
        m_unit->Expect("H").Answer(Identity).Delay(TMs(300)).HangUp();
        m_unit->Delay(TMs(3000)).ComeBack();
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply);
        Connected();
        // Its adapter never shows again, so only the operator reconnects.
        m_adapterSerial = "B7Q1Z0";
        Boxes().ExpectMessage(TBoxIcon::Error, LostBox());
        QVERIFY(WaitFor([&] { return BoxShown(LostBox()); }, milliseconds(5000)));

        // A command tried meanwhile says why it cannot work.
        Boxes().ExpectMessage(TBoxIcon::Error, "Could not update ECM information.");
        Trigger("ActionCheckBat");
        QCOMPARE(LastBox().Detail, "Not connected: the unit on " + Link() +
                                       " went away. The program reconnects when it is back; "
                                       "Connect tries at once.");
        Boxes().ExpectMessage(TBoxIcon::Error, "ECM not found on " + Link());
        Trigger("ActionConnect");
        QVERIFY2(LastBox().Detail.contains("does not exist"), qPrintable(LastBox().Detail));
        QCOMPARE(PortLabel(), QString("Not connected."));

        QVERIFY(WaitFor([&] { return !m_unit->SlavePath().isEmpty(); }, milliseconds(8000)));
        Trigger("ActionConnect");
        QCOMPARE(Progress().last(), "Connected to ECM on " + Link());
        QCOMPARE(PortLabel(), "Connected on " + Link());
        QCOMPARE(Panel(0), QString("ECM03117"));
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        m_unit->Finish();
        QCOMPARE(m_unit->Received(), QByteArray("HHA"));
        QCOMPARE(m_unit->Failure(), QString());
    }
};

ECM_UI_TEST_MAIN(TLinkTest)
#include "LinkTest.moc"

// The window started as the command line asks: on a simulated unit, on a
// port for this run only, and with files to open. Each case runs in its own
// process (the log manager starts once per run).
#include "FakeUnit.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "app/CommandLine.h"
#include "app/OpenDownloads.h"
#include "app/RunPort.h"
#include "session/SerialPortList.h"
#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/main/fMain.h"
#include "ui/widgets/ListBox.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

const QString StoredPort = QStringLiteral("ttyUSB7");

QByteArray IniText()
{
    QFile file(DefaultSettingsFolder() + IniFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TRunPortTest : public QObject
{
    Q_OBJECT

private:
    template <typename T> T* Control(const QString& name, QObject* parent = nullptr)
    {
        T* control = (parent ? parent : m_window.get())->findChild<T*>(name);
        if (control == nullptr)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    TScriptedDialogs& Boxes() { return **m_dialogs; }
    void Trigger(const char* action) { Control<QAction>(action)->trigger(); }
    QString PortLabel() { return Control<QLabel>("LabelComPort")->text(); }
    QStringList Progress() { return Control<TListBox>("ProgressListBox")->Lines(); }
    QString Panel(int i) { return Control<QLabel>(QStringLiteral("StatusPanel%1").arg(i))->text(); }

    // Starts as main() does: settings from an earlier run, then the port of
    // this run, then the window.
    void Start(const QStringList& arguments)
    {
        QDir().mkpath(DefaultSettingsFolder());
        {
            TSettings settings;
            settings.SetComPort(StoredPort);
        }
        const TCommandLine line = ParseCommandLine(QStringList{"ecm"} + arguments);
        QCOMPARE(line.Action, TCommandLine::TAction::Run);
        m_run = std::make_unique<TRunPort>();
        QString error;
        const auto log = [this](const QString& text) {
            const std::lock_guard lock(m_logLock);
            m_log.append(text);
        };
        QVERIFY2(m_run->Start(line, log, error), qPrintable(error));
        m_window = std::make_unique<TFormECMMain>();
        m_run->ApplyTo(*m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Closes the window as the user would; the settings are written.
    void CloseWindow()
    {
        m_window->close();
        m_window.reset();
    }

    std::unique_ptr<TScriptedDialogsScope> m_dialogs;
    std::unique_ptr<TRunPort> m_run;
    std::unique_ptr<TFormECMMain> m_window;
    std::mutex m_logLock;
    QStringList m_log;

private slots:
    void init() { m_dialogs = std::make_unique<TScriptedDialogsScope>(); }
    void cleanup()
    {
        m_window.reset();
        m_run.reset();
        const QStringList problems = Boxes().Problems();
        m_dialogs.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // ecm --simulator: the window says the unit is simulated, connects to it
    // and collects its memory; nothing of it reaches ECM.ini.
    void simulatorConnectsAndCollects()
    {
        Start({"--simulator"});
        QVERIFY(m_run->Simulated());
        const QString port = m_run->Port();
        QVERIFY2(port.startsWith("/dev/pts/"), qPrintable(port));
        {
            const std::lock_guard lock(m_logLock);
            QCOMPARE(m_log.value(0), "Simulated unit AQT8-012 with 3 cores in memory on " + port +
                                         ", for this run only.");
        }
        QCOMPARE(m_window->windowTitle(), QString("ECM Control software - simulated unit"));
        QCOMPARE(PortLabel(), QString("Not connected."));

        Trigger("ActionConnect");
        QCOMPARE(Progress(), (QStringList{"Connecting to ECM", "Found AQT8-012",
                                          "Connected to ECM on " + port}));
        QCOMPARE(Panel(0), QString("AQT8-012"));
        QCOMPARE(Panel(1), QString("2.04"));
        QCOMPARE(PortLabel(), QString("Connected on simulated unit"));
        QVERIFY(Control<QAction>("ActionCollect")->isEnabled());

        Trigger("ActionCollect");
        QCOMPARE(Progress().mid(3, 3),
                 (QStringList{"Collect ECM Data", "ECM Data Collected", "Cores Added To List"}));
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 3);

        CloseWindow();
        QVERIFY2(IniText().contains("\nComPort=" + StoredPort.toUtf8() + "\n"), IniText());
        QVERIFY2(!IniText().contains("pts"), IniText());
    }

    // ecm --port PATH: the window connects there, Setup shows it, and the
    // port stored before stays in ECM.ini even when Setup is confirmed with
    // the same port.
    void portOptionIsUsedForThisRunOnly()
    {
        TFakeUnit unit;
        unit.Expect("H").Answer("\r\nECM V3.02\r\nSerial #ECM03117\r\n>");
        unit.Start();
        Start({"--port", unit.PortPath()});
        QVERIFY(!m_run->Simulated());
        QCOMPARE(m_run->Port(), unit.PortPath());
        QCOMPARE(m_window->windowTitle(), QString("ECM Control software"));

        Trigger("ActionConnect");
        QCOMPARE(PortLabel(), "Connected on " + unit.PortPath());
        QCOMPARE(Panel(0), QString("ECM03117"));

        Boxes().ExpectDialog("FormSetup", [&](QDialog& dialog) {
            auto* ports = dialog.findChild<QComboBox*>("ComboBoxPortSelect");
            ports->addItem(unit.PortPath());
            ports->setCurrentIndex(ports->count() - 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        unit.Finish();
        QCOMPARE(unit.Received(), QByteArray("H"));
        QCOMPARE(unit.Failure(), QString());

        CloseWindow();
        QVERIFY2(IniText().contains("\nComPort=" + StoredPort.toUtf8() + "\n"), IniText());
        QVERIFY2(!IniText().contains("pts"), IniText());
    }

    // ecm --port PATH, and the watch finds the unit again under another
    // name: that name is this run's too, and ECM.ini keeps the stored port.
    void runPortStaysOutAfterReconnectElsewhere()
    {
        const QByteArray identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";
        TFakeUnit unit(TFakeUnit::AtStableLink);
        unit.Expect("H").Answer(identity).Delay(TFakeUnit::TMs(300)).HangUp();
        unit.Delay(TFakeUnit::TMs(300)).ComeBack().Expect("H").Answer(identity);
        QTemporaryDir names;
        const QString given = names.filePath("ttyGIVEN");
        const QString listed = names.filePath("ttyLISTED");
        QVERIFY(QFile::link(unit.SlavePath(), given));
        // The system lists the adapter by identity, under a name of its own.
        SetSerialPortIdentityLister([&] {
            const QString at = unit.SlavePath();
            if (at.isEmpty())
                return std::vector<TPortIdentity>{};
            QFile::remove(listed);
            QFile::link(at, listed);
            TPortIdentity port;
            port.PortName = listed;
            port.SystemLocation = at;
            port.VendorId = 0x0403;
            port.ProductId = 0x6001;
            port.SerialNumber = "A9X3K2";
            return std::vector<TPortIdentity>{port};
        });
        unit.Start();
        Start({"--port", given});
        Trigger("ActionConnect");
        QCOMPARE(PortLabel(), "Connected on " + given);
        // The name given no longer leads to the unit once it is gone.
        QFile::remove(given);
        Boxes().ExpectMessage(TBoxIcon::Error, "Connection lost on " + given);
        QTRY_VERIFY_WITH_TIMEOUT(Progress().contains("Reconnected to ECM on " + listed), 20000);
        QCOMPARE(PortLabel(), "Connected on " + listed);
        CloseWindow();
        SetSerialPortIdentityLister({});
        QVERIFY2(IniText().contains("\nComPort=" + StoredPort.toUtf8() + "\n"), IniText());
        QVERIFY2(!IniText().contains("ttyLISTED"), IniText());
    }

    // A port chosen in Setup during the run is the user's choice, and kept.
    void portChosenInSetupIsKept()
    {
        Start({"--port", "/dev/pts/no-such-port"});
        Boxes().ExpectDialog("FormSetup", [&](QDialog& dialog) {
            auto* ports = dialog.findChild<QComboBox*>("ComboBoxPortSelect");
            ports->addItem("ttyACM3");
            ports->setCurrentIndex(ports->count() - 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        CloseWindow();
        QVERIFY2(IniText().contains("\nComPort=ttyACM3\n"), IniText());
    }

    // Files named on the command line reach the window's opener, which says
    // plainly when a file cannot be shown.
    void filesGoToTheOpener()
    {
        const TCommandLine line = ParseCommandLine({"ecm", "/data/2024 season.ecmdump"});
        QCOMPARE(line.Files, QStringList{"/data/2024 season.ecmdump"});
        Start({});
        Boxes().ExpectMessage(TBoxIcon::Error, "Could not open the download.");
        OpenDownloadFiles(*m_window, line.Files);
        QTRY_COMPARE(Boxes().Shown().size(), size_t(1));
        QVERIFY2(Boxes().Shown().back().Detail.contains("2024 season.ecmdump"),
                 qPrintable(Boxes().Shown().back().Detail));
        OpenDownloadFiles(*m_window, {});
        QTest::qWait(50);
        QCOMPARE(Boxes().Shown().size(), size_t(1));
    }
};

ECM_UI_TEST_MAIN(TRunPortTest)
#include "RunPortTest.moc"

// The window started as the command line asks: on a simulated unit, on a
// port for this run only, and with files to open. Each case runs in its own
// process (the log manager starts once per run).
#include "DumpText.h"
#include "FakeUnit.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"
#include "WindowFixture.h"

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

class TRunPortTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:
    // Starts as main() does: settings from an earlier run, then the port of
    // this run, then the window.
    void Start(const QStringList& arguments, const QString& stored = StoredPort)
    {
        QDir().mkpath(DefaultSettingsFolder());
        {
            TSettings settings;
            settings.SetComPort(stored);
        }
        m_iniBefore = IniText();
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
        m_run->OfferTo(*m_window, log);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Closes the window as the user would; the settings are written.
    void CloseWindow()
    {
        m_window->close();
        m_window.reset();
    }

    std::unique_ptr<TRunPort> m_run;
    std::mutex m_logLock;
    QStringList m_log;
    QByteArray m_iniBefore;

    // Connect on a port that cannot be tried: its box offers the simulated
    // unit; taken, the window connects to one for this run and ECM.ini stays
    // as it was, byte for byte.
    void TakeSimulatedUnitOffer(const QString& stored, const QString& message)
    {
        Start({}, stored);
        Boxes().ExpectOffer(TBoxIcon::Error, message, true);
        Trigger("ActionConnect");
        QCOMPARE(Boxes().Shown().size(), size_t(1));
        QCOMPARE(Boxes().Shown().at(0).Offer, QString("Try Simulated Unit"));
        QVERIFY2(Boxes().Shown().at(0).Detail.endsWith(
                     "Or try the program with a simulated unit, for this run only; the "
                     "settings keep their port."),
                 qPrintable(Boxes().Shown().at(0).Detail));
        QVERIFY(m_run->Simulated());
        const QString port = m_run->Port();
        QCOMPARE(Progress(), (QStringList{"Connecting to ECM", message, "Connecting to ECM",
                                          "Found AQT8-012", "Connected to ECM on " + port}));
        QCOMPARE(PortLabel(), QString("Connected on simulated unit"));
        QCOMPARE(m_window->windowTitle(), QString("ECM Control software - simulated unit"));
        QVERIFY(Control<QAction>("ActionCollect")->isEnabled());
        Trigger("ActionCollect");
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 3);
        CloseWindow();
        QCOMPARE(IniText(), m_iniBefore);
    }

private slots:
    void init() { StartFixture(); }
    void cleanup()
    {
        m_window.reset();
        m_run.reset();
        const QStringList problems = EndFixture();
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

    void missingPortOffersSimulatedUnit()
    {
        TakeSimulatedUnitOffer("ttyECMnone9", "ECM not found on ttyECMnone9");
    }

    void unsetPortOffersSimulatedUnit()
    {
        TakeSimulatedUnitOffer(QString(), "Select a port to connect to ECM.");
    }

    // Declined, the offer leaves everything as before: no port set still
    // opens Setup at the port, and nothing is started or stored.
    void declinedOfferChangesNothing()
    {
        Start({}, QString());
        Boxes().ExpectOffer(TBoxIcon::Error, "Select a port to connect to ECM.", false);
        Boxes().ExpectDialog("FormSetup", [](QDialog& dialog) { dialog.done(QDialog::Rejected); });
        Trigger("ActionConnect");
        QVERIFY(!m_run->Simulated());
        QCOMPARE(Progress(), (QStringList{"Connecting to ECM", "Select a port to connect to ECM.",
                                          "Showing Settings"}));
        QCOMPARE(PortLabel(), QString("Not connected."));
        CloseWindow();
        QCOMPARE(IniText(), m_iniBefore);
    }

    // A port that exists but where no unit answers is the right port: the
    // box is the plain one, without the offer.
    void silentPortHasNoOffer()
    {
        TFakeUnit unit;
        unit.Start();
        Start({}, unit.PortPath());
        Boxes().ExpectMessage(TBoxIcon::Error, "ECM not found on " + unit.PortPath());
        Trigger("ActionConnect");
        QCOMPARE(Boxes().Shown().size(), size_t(1));
        QCOMPARE(Boxes().Shown().at(0).Kind, TScriptedDialogs::TKind::Message);
        QVERIFY(!m_run->Simulated());
        unit.Finish();
        CloseWindow();
        QCOMPARE(IniText(), m_iniBefore);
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

    // The first file named is read while the window is being made, and the
    // window shows what that reading read: the file itself may be gone by
    // then. The files after it are read in turn; the last one stays.
    void firstFileIsReadWhileTheWindowIsMade()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("first.ecmdump");
        const QString second = dir.filePath("second.ecmdump");
        const auto write = [](const QString& path, int cores) {
            QByteArray dump = "\r\n";
            for (int core = 0; core < cores; ++core)
                dump +=
                    UnitCoreText("C" + QByteArray::number(core), 1704103200 + core * 3600, 5, 0.01);
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(dump + "End of memory!\r\n>") > 0;
        };
        QVERIFY(write(first, 3));
        QVERIFY(write(second, 2));
        std::unique_ptr<TDownloadOpening> reading = StartOpeningDownloads({first, second});
        QVERIFY(reading);
        QTRY_VERIFY(reading->Finished());
        QVERIFY(QFile::remove(first));
        Start({});
        OpenDownloadFiles(*m_window, {first, second}, std::move(reading));
        QTRY_COMPARE(Control<TListBox>("CoresListBox")->count(), 2);
        QVERIFY2(Progress().contains("Opened first.ecmdump: 3 cores"),
                 qPrintable(Progress().join('|')));
        QVERIFY2(Progress().contains("Opened second.ecmdump: 2 cores"),
                 qPrintable(Progress().join('|')));
        QCOMPARE(Boxes().Shown().size(), size_t(0));
        QVERIFY(!StartOpeningDownloads({}));
    }
};

ECM_UI_TEST_MAIN(TRunPortTest)
#include "RunPortTest.moc"

// The main window's commands end to end: the real window, the real serial
// port and a scripted fake unit on a pseudo-terminal. Each case runs in its
// own process (see commands.cmake), since the log manager starts once per run.
#include "DumpText.h"
#include "FakeUnit.h"
#include "WindowFixture.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "link/ECMCommunicator.h"
#include "log/LogManager.h"
#include "model/ECMData.h"
#include "settings/Settings.h"
#include "ui/dialogs/fSurvey.h"
#include "ui/main/Application.h"
#include "ui/main/fMain.h"
#include "ui/widgets/BlinkShape.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/widgets/ShapeCircle.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace {

// The next edge of a second at least `ahead` from now.
std::chrono::system_clock::time_point EdgeAtLeast(std::chrono::milliseconds ahead)
{
    // For example, at 12:00:00.500 with ahead 700 ms, now plus ahead is 12:00:01.200, and the edge
    // returned is 12:00:02.000.
    return NextSecondEdge(std::chrono::system_clock::now() + ahead);
}

using TMs = std::chrono::milliseconds;

// Reply to "H": version 3.02 and serial ECM03117, ending at the ">" prompt. The connect tests
// expect these two values in panels 0 and 1.
const QByteArray Identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";
// A version 2.10 reply, which oldUnitIsRefusedAndPortClosed expects to be refused with its serial
// in the message.
const QByteArray OldIdentity = "\r\nECM V2.10\r\nSerial #AQT70012\r\n>";
// The window's labels show the values before the brackets, "5.9 " and "12.1 ", each with a
// trailing space.
const QByteArray BatteryReply =
    "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>";
// The actions that need a connected unit. EnabledNeedUnit returns them in this order, so an equal
// list means every one is enabled.
const QStringList NeedUnit{"ActionSetClock", "ActionCheckBat", "ActionCollect", "ActionClearMem",
                           "ActionStart"};
const QString SurveyQuestion =
    "Are you sure you want to cancel this survey? All data collected will be lost.";

// One core as the unit dumps it.
QByteArray CoreText(const QByteArray& name, qint64 key, int points)
{
    return UnitCoreText(name, key, points, 0.01);
}

// Three cores, not in time order in the memory.
QByteArray Dump()
{
    // The keys do not rise in memory order. The window lists cores by key, so CORE-A comes first
    // and CORE-C last.
    return "\r\n" + CoreText("CORE-B", 1704189600, 4) + CoreText("CORE-A", 1704103200, 3) +
           CoreText("CORE-C", 1704276000, 5) + "End of memory!\r\n>";
}

// Splits on LF and trims CR and spaces. It drops blank lines and any line holding '!' or '>', so
// "End of memory!" and the prompt go. What is left is what the packets log and the model receive.
QStringList DumpLines(const QByteArray& dump)
{
    QStringList lines;
    for (const QByteArray& line : dump.split('\n')) {
        const QString text = QString::fromLatin1(line).trimmed();
        if (!text.isEmpty() && !text.contains('!') && !text.contains('>'))
            lines.append(text);
    }
    return lines;
}

// The expected lists and summaries come from the model fed directly, apart from the window.
TECMData DumpData(const QByteArray& dump)
{
    TECMData data;
    data.LoadDump(DumpLines(dump));
    return data;
}

QString ReadFile(const QString& path)
{
    // An unreadable or missing log reads as empty, so a level-line match simply fails.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString SoftwareLog()
{
    // Today's dated software log in the default settings folder's Logs subfolder.
    return ReadFile(TLogManager::DatedLogName(DefaultSettingsFolder() + "Logs",
                                              QDate::currentDate(), "#Software.txt"));
}

QString PacketsLog()
{
    return ReadFile(TLogManager::DatedLogName(DefaultSettingsFolder() + "Logs",
                                              QDate::currentDate(), "#Packets.txt"));
}

// A block in the packets log opens with 40 dashes and closes with 40 equals signs.
const QString DashRule(40, '-');
const QString EqualsRule(40, '=');

// The packets log's blocks, one per download, each from its first rule to its
// last, as lines; a block still being written is left out.
QList<QStringList> PacketBlocks()
{
    QList<QStringList> blocks;
    QStringList lines = PacketsLog().split("\r\n");
    while (true) {
        const qsizetype begin = lines.indexOf(DashRule);
        // The closing rule is searched from the opening one, so an equals rule before it is not
        // taken.
        const qsizetype end = lines.indexOf(EqualsRule, begin);
        if (begin < 0 || end < 0)
            break;
        // For lines x, dashes, a, equals, dashes, b, the first pass takes dashes, a, equals. The
        // rest holds no closing rule, so the unfinished block is left out.
        blocks.append(lines.mid(begin, end - begin + 1));
        lines = lines.mid(end + 1);
    }
    return blocks;
}

// The block a download of these lines writes.
QStringList PacketBlock(const QStringList& lines, const QStringList& cut = {})
{
    // A finished download's block: the opening rule, the heading, each line, any reason it was
    // cut, the closing line and the closing rule.
    return QStringList{DashRule, "Collecting New Data"} + lines + cut +
           QStringList{"Done Collecting Data", EqualsRule};
}

// The first count lines the unit sends of a dump, each with its line end.
QByteArray FirstLines(const QByteArray& dump, int count)
{
    qsizetype at = 0;
    // Only non-blank lines count. For "\r\nL1\r\nL2\r\n" and count 1, the leading "\r" is skipped,
    // "L1\r" is counted and the result is "\r\nL1\r\n". count must not exceed the dump's non-blank
    // lines.
    for (int kept = 0; kept < count;) {
        const qsizetype end = dump.indexOf('\n', at);
        if (!dump.mid(at, end - at).trimmed().isEmpty())
            ++kept;
        at = end + 1;
    }
    return dump.left(at);
}

// The progress line that says where a download was kept.
QString SavedLine(const QString& path, bool complete = true)
{
    // The exact progress line for a complete or a cut download.
    return (complete ? "Download saved to " : "Incomplete download saved to ") + path;
}

// The one download kept in the data folder whose name has this ending.
QString SavedDownload(const QString& dataDir, const QString& ending = ".ecmdump")
{
    const QStringList files =
        QDir(dataDir + "/Downloads").entryList({"*" + ending}, QDir::Files, QDir::Name);
    // Empty unless exactly one file matches, so a second match fails a check for a non-empty path
    // just as none would.
    return files.size() == 1 ? dataDir + "/Downloads/" + files.front() : QString();
}

// A level line of the window's own log.
QRegularExpression LevelLine(int line, const QString& tag, const QString& text)
{
    // Matches one line of the software log. The line has a date, a time with milliseconds, "#(",
    // the first argument padded to five digits (285 becomes 00285), ")fMain", spaces, the tag, the
    // text and a CR. MultilineOption lets ^ and $ match each line of the whole log.
    return QRegularExpression(
        QStringLiteral(
            "^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}#\\(%1\\)fMain +%2%3\\r$")
            .arg(line, 5, 10, QChar('0'))
            .arg(QRegularExpression::escape(tag), QRegularExpression::escape(text)),
        QRegularExpression::MultilineOption);
}

// Every CSV file under a folder, by its core folder's name.
std::map<QString, QByteArray> ExportedFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Walks every subfolder, since each core is exported into a folder of its own.
    QDirIterator it(folder, {"*.csv"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Keyed by the containing folder's name, which tests compare with a core's timestamp text,
        // a dash and its name.
        files[QFileInfo(path).dir().dirName()] = file.readAll();
    }
    return files;
}

// The expected bytes of one exported CSV: the model's lines, each ended with CRLF, as UTF-8.
QByteArray CsvBytes(const TECMCore& core, bool metric)
{
    QStringList lines;
    core.AddCsvLines(lines, metric);
    QString text;
    for (const QString& line : lines)
        text += line + "\r\n";
    return text.toUtf8();
}

} // namespace

// Each slot scripts the fake unit's replies, opens the real window through the fixture, and
// triggers actions by object name. It then checks progress lines, status panels, the boxes shown,
// both logs and the exact bytes the unit received.
class TCommandsTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:
    QStringList EnabledNeedUnit()
    {
        QStringList enabled;
        for (const QString& name : NeedUnit)
            if (Control<QAction>(name)->isEnabled())
                enabled.append(name);
        return enabled;
    }

    // Opens the window on the fake unit and connects.
    void Connected()
    {
        Open(m_unit->PortPath());
        Trigger("ActionConnect");
        // Every command that needs a unit must be enabled once the connect succeeds.
        QCOMPARE(EnabledNeedUnit(), NeedUnit);
    }
    // The data name is not kept between runs: it is set through Setup.
    void SetDataName(const QString& name)
    {
        // Registered before Trigger so the handler is ready when Setup opens. It types the name
        // and presses OK as a user would.
        Boxes().ExpectDialog("FormSetup", [name](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("DataNameEdit")->setText(name);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
    }
    void Collect()
    {
        Trigger("ActionCollect");
        // Dump holds three cores, so a successful collect lists three.
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 3);
    }
    void SelectCore(int row)
    {
        auto* cores = Control<TListBox>("CoresListBox");
        // Clicks in the viewport at the row's centre, so selection goes through the list's own
        // mouse handling.
        QTest::mouseClick(cores->viewport(), Qt::LeftButton, {},
                          cores->visualItemRect(cores->item(row)).center());
        QCOMPARE(cores->currentRow(), row);
    }
    void FinishUnit(const QByteArray& received)
    {
        m_unit->Finish();
        // Received is every byte the unit got, in order. "HH" means two identity queries and
        // nothing else.
        QCOMPARE(m_unit->Received(), received);
        QCOMPARE(m_unit->Failure(), QString());
    }

    // Runs Start; the handler sees the survey dialog once its sequence ended.
    // abortAnswers: how the Abort question is answered, each time it comes.
    void RunSurvey(const std::function<void(TSurveyForm&)>& during,
                   const std::function<void(TSurveyForm&)>& after,
                   const std::vector<bool>& abortAnswers = {})
    {
        // The handler captures during and after by reference. It runs while Trigger below is still
        // under way, so they are still alive.
        Boxes().ExpectDialog("SurveyForm", [&](QDialog& dialog) {
            auto& survey = static_cast<TSurveyForm&>(dialog);
            // Runs inside the survey's own waits, as a person's clicks would.
            QTimer poll;
            poll.setInterval(20);
            if (during) {
                connect(&poll, &QTimer::timeout, [&] { during(survey); });
                poll.start();
            }
            // Waits up to 20 s for the run timer to stop, the sequence to end and OK to come back.
            // qWaitFor processes events meanwhile, so the poll keeps firing.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return !survey.RunTimer->isActive() && !survey.bRunning() &&
                           survey.BitBtnOk->isEnabled();
                },
                20000));
            poll.stop();
            // Once the sequence ends, Abort is disabled.
            QVERIFY(!survey.BitBtnAbort->isEnabled());
            if (after)
                after(survey);
            QTest::mouseClick(survey.BitBtnOk, Qt::LeftButton);
            QVERIFY(!survey.isVisible());
        });
        // One confirmation is queued for each Abort click, answered in order.
        for (bool yes : abortAnswers)
            Boxes().ExpectQuestion(SurveyQuestion, yes);
        Trigger("ActionStart");
    }
    static std::vector<QColor> Shapes(const TSurveyForm& survey)
    {
        // The five step indicators in the order the survey runs them.
        return {survey.ShapeStart->Colour(), survey.ShapeSendingName->Colour(),
                survey.ShapeWaitingForWand->Colour(), survey.ShapeWaitingForFinish->Colour(),
                survey.ShapeDone->Colour()};
    }
    QByteArray SurveyStart(const QByteArray& echo = "CORE-1")
    {
        // A survey opens with the identity query, "*" answered with code [202], "6" answered with
        // [203], then the name with '#' echoed and answered with [204].
        m_unit->Expect("H").Answer(Identity);
        m_unit->Expect("*").Answer("*\r\n[202]");
        m_unit->Expect("6").Answer("\r\n[203]");
        m_unit->Expect("CORE-1#").Answer(echo + "\r\n[204]");
        // The bytes the unit should receive for these four steps. An echo other than CORE-1 makes
        // the name step fail.
        return "H*6CORE-1#";
    }


private slots:
    void init()
    {
        StartFixture();
    }
    void cleanup()
    {
        // EndFixture reports anything left unmet, such as expected dialogs that never came, and
        // each problem is joined into the failure text.
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void connectSucceedsAndEnablesForGood()
    {
        // The first "H" gets the identity; the second gets text without one, which the later
        // connect finds to be no unit.
        m_unit->Expect("H").Answer(Identity).Expect("H").Answer("\r\nno unit here\r\n>");
        m_unit->Start();
        Open(m_unit->PortPath());
        QCOMPARE(EnabledNeedUnit(), QStringList());
        Trigger("ActionConnect");
        // The connect writes three progress lines. Later tests skip them with mid(3).
        QCOMPARE(Progress(), (QStringList{"Connecting to ECM", "Found ECM03117",
                                          "Connected to ECM on " + m_unit->PortPath()}));
        QCOMPARE(Panel(0), QString("ECM03117"));
        QCOMPARE(Panel(1), QString("3.02"));
        QCOMPARE(Panel(2), QString("v1.1.0"));
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), "Connected on " + m_unit->PortPath());
        QCOMPARE(EnabledNeedUnit(), NeedUnit);
        QTRY_VERIFY(LevelLine(285, ":Info:", "ECM03117 - 3.02").match(SoftwareLog()).hasMatch());

        // A later connect that finds no unit clears the panels, keeps the port
        // open and leaves the commands enabled.
        Boxes().ExpectMessage(TBoxIcon::Error, "ECM not found on " + m_unit->PortPath());
        Trigger("ActionConnect");
        QCOMPARE(Panel(0), QString());
        QCOMPARE(Panel(1), QString());
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), "Connected on " + m_unit->PortPath());
        QCOMPARE(EnabledNeedUnit(), NeedUnit);
        // Box titles hold the message's first 20 characters: "ECM not found on " is 17 of them,
        // plus "/de" from the port path.
        QCOMPARE(Boxes().Shown().back().Title, QString("ECM not found on /de"));
        FinishUnit("HH");
    }

    // A port chosen in Setup while another is open is the one the next
    // connect talks to.
    void connectAfterChoosingAnotherPort()
    {
        // A second fake unit on its own pseudo-terminal, with its own serial number.
        TFakeUnit second;
        m_unit->Expect("H").Answer(Identity);
        second.Expect("H").Answer("\r\nECM V3.05\r\nSerial #ECM09999\r\n>");
        m_unit->Start();
        second.Start();
        Connected();
        Boxes().ExpectDialog("FormSetup", [&](QDialog& dialog) {
            auto* ports = dialog.findChild<QComboBox*>("ComboBoxPortSelect");
            // The port is added to the list so it can be chosen whether or not the dialog found
            // it.
            ports->addItem(second.PortPath());
            ports->setCurrentIndex(ports->count() - 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        Trigger("ActionConnect");
        QCOMPARE(Panel(0), QString("ECM09999"));
        QCOMPARE(Progress().last(), "Connected to ECM on " + second.PortPath());
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), "Connected on " + second.PortPath());
        // The first unit got only its connect query; the next connect went to the second.
        FinishUnit("H");
        second.Finish();
        QCOMPARE(second.Received(), QByteArray("H"));
    }

    void oldUnitIsRefusedAndPortClosed()
    {
        // The old identity makes the connect fail twice over: the unit is old, and then no unit is
        // found. Each gives its own box.
        m_unit->Expect("H").Answer(OldIdentity);
        m_unit->Start();
        Open(m_unit->PortPath());
        Boxes().ExpectMessage(TBoxIcon::Error,
                              "Old ECM Unit: AQT70012. Please use legacy software to run.");
        Boxes().ExpectMessage(TBoxIcon::Error, "ECM not found on " + m_unit->PortPath());
        Trigger("ActionConnect");
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), QString("Not connected."));
        QCOMPARE(EnabledNeedUnit(), QStringList());
        QCOMPARE(Panel(0), QString());
        QCOMPARE(Boxes().Shown().at(0).Title,
                 QString("Old ECM Unit: AQT70012. Please use legacy software to run.").left(20));
        QTRY_VERIFY(LevelLine(253, ":Erro:", "ECM not found on " + m_unit->PortPath())
                        .match(SoftwareLog())
                        .hasMatch());
        const QString log = SoftwareLog();
        const qsizetype info = log.indexOf("AQT70012 - 2.10");
        const qsizetype old = log.indexOf("Old ECM Unit: AQT70012");
        QVERIFY(LevelLine(285, ":Info:", "AQT70012 - 2.10").match(log).hasMatch());
        QVERIFY(
            LevelLine(288, ":Erro:", "Old ECM Unit: AQT70012. Please use legacy software to run.")
                .match(log)
                .hasMatch());
        // The identity line is logged before the old-unit error.
        QVERIFY(info >= 0 && info < old);
        FinishUnit("H");
    }

    void connectWithoutPortOpensConnectionPage()
    {
        // An empty port name stands for no port chosen.
        Open(QString());
        Boxes().ExpectMessage(TBoxIcon::Error, "Select a port to connect to ECM.");
        Boxes().ExpectDialog("FormSetup", [](QDialog& dialog) {
            // Setup opens at page 1, the Connection page.
            QCOMPARE(dialog.findChild<QTabWidget*>("PageControl")->currentIndex(), 1);
            dialog.done(QDialog::Rejected);
        });
        Trigger("ActionConnect");
        QCOMPARE(Progress(), (QStringList{"Connecting to ECM", "Select a port to connect to ECM.",
                                          "Showing Settings"}));
        QCOMPARE(Boxes().Shown().at(0).Title, QString("Select a port to con"));
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), QString("Not connected."));
        QCOMPARE(EnabledNeedUnit(), QStringList());
        QTRY_VERIFY(LevelLine(238, ":Erro:", "Select a port to connect to ECM.")
                        .match(SoftwareLog())
                        .hasMatch());
    }

    void portThatCannotBeOpened()
    {
        // A path under the temporary folder that was never made.
        const QString missing = m_data.path() + "/no-such-tty";
        Open(missing);
        Boxes().ExpectMessage(TBoxIcon::Error, "ECM not found on " + missing);
        Trigger("ActionConnect");
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), QString("Not connected."));
        QCOMPARE(EnabledNeedUnit(), QStringList());
        QCOMPARE(Progress(), (QStringList{"Connecting to ECM", "ECM not found on " + missing}));
        // Below the message, the box says why and what to do; the software
        // log has both.
        const QString why = "Port " + missing +
                            " does not exist (No such file or directory). Plug in the unit, or "
                            "pick another port in Setup, on the Connection page.";
        // Text holds the short message; Detail holds the cause and what to do.
        QCOMPARE(Boxes().Shown().back().Text, "ECM not found on " + missing);
        QCOMPARE(Boxes().Shown().back().Detail, why);
        QTRY_VERIFY(LevelLine(253, ":Erro:", why).match(SoftwareLog()).hasMatch());
        QVERIFY(LevelLine(253, ":Erro:", "ECM not found on " + missing)
                    .match(SoftwareLog())
                    .hasMatch());
    }

    void checkBatShowsTextsAndKeepsThemOnFailure()
    {
        // The second "A" gets no reply, so the second battery check fails.
        m_unit->Expect("H").Answer(Identity).Expect("A").Answer(BatteryReply).Expect("A");
        m_unit->Start();
        Connected();
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        QCOMPARE(Control<QLabel>("LabelTemp")->text(), QString("12.1 "));
        const QStringList before = Progress();

        Boxes().ExpectMessage(TBoxIcon::Error, "Could not update ECM information.");
        Trigger("ActionCheckBat");
        // A failed check keeps the last values shown and adds only its own progress line.
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        QCOMPARE(Control<QLabel>("LabelTemp")->text(), QString("12.1 "));
        QCOMPARE(Progress(), before + QStringList{"Could not update ECM information."});
        QTRY_VERIFY(LevelLine(118, ":Erro:", "Could not update ECM information.")
                        .match(SoftwareLog())
                        .hasMatch());
        FinishUnit("HAA");
    }

    void setClockAsksAndReportsNothing()
    {
        // The second "S" gets code [901], then the unit takes 17 bytes of clock text and answers
        // them back. "dd/mm/yy hh:mm:ss" is 8 + 1 + 8 = 17 characters.
        m_unit->Expect("H")
            .Answer(Identity)
            .Expect("S")
            .Answer("\r\n[901]")
            .Echo(17)
            .Answer(
                [](const QByteArray& received) { return "\r\n" + received.right(17) + "\r\n>"; });
        // Then a unit that refuses the command.
        m_unit->Expect("S").Answer("\r\n[900]");
        m_unit->Start();
        Connected();
        const QStringList before = Progress();
        // Answered No, nothing is sent: the first "S" the unit sees comes from the next attempt.
        Boxes().ExpectQuestion("Set ECM clock to computer?", false);
        Trigger("ActionSetClock");
        Boxes().ExpectQuestion("Set ECM clock to computer?", true);
        // The window takes its events while the clock waits for the
        // second's edge, begun here well before it.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start();
        // The edge is at least 700 ms ahead, so sleeping until 600 ms before it leaves the command
        // 600 ms to 1.6 s of waiting. That is ample for more than ten 5 ms ticks if the window
        // keeps taking events.
        std::this_thread::sleep_until(EdgeAtLeast(std::chrono::milliseconds(700)) -
                                      std::chrono::milliseconds(600));
        Trigger("ActionSetClock");
        QVERIFY2(ticks > 10, QByteArray::number(ticks).constData());
        // No box is shown on success; its title stays empty.
        QCOMPARE(Boxes().Shown().back().Title, QString());
        QCOMPARE(Progress(), before);
        // A clock the unit did not take is told, not left to look set.
        Boxes().ExpectQuestion("Set ECM clock to computer?", true);
        Boxes().ExpectMessage(TBoxIcon::Error, "Could not set the ECM clock.");
        Trigger("ActionSetClock");
        QCOMPARE(Progress(), before + QStringList{"Could not set the ECM clock."});
        m_unit->Finish();
        const QByteArray received = m_unit->Received();
        // "H", "S", 17 clock characters, then the refused "S", 20 bytes in all.
        QCOMPARE(received.left(2), QByteArray("HS"));
        QCOMPARE(received.right(1), QByteArray("S"));
        QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                     .match(QString::fromLatin1(received.mid(2, 17)))
                     .hasMatch(),
                 received.constData());
        QCOMPARE(m_unit->Failure(), QString());
    }

    void clearMemoryAnsweredNoThenYes()
    {
        // Each Clear Memory asks the unit which it is before anything else.
        m_unit->Expect("H").Answer(Identity).Expect("H").Answer(Identity);
        m_unit->Expect("H").Answer(Identity);
        // The second Clear gets "*" with [202], "C" with [201] and "Y" with the cleared text.
        m_unit->Expect("*").Answer("*\r\n[202]").Expect("C").Answer("\r\n[201]").Expect("Y");
        m_unit->Answer("\r\nMemory cleared\r\n>");
        // The third Clear gets a reply to "*" unlike the earlier [202], which the window reports
        // as an invalid response.
        m_unit->Expect("H").Answer(Identity).Expect("*").Answer("\r\n[201]");
        m_unit->Start();
        Connected();
        const QString question =
            "This action is irreversible. Make sure you have saved all your data!\nContinue?";
        // Nothing was downloaded since the connect: the question warns.
        const QRegularExpression notDownloaded(
            "The unit's memory has not been downloaded since it was connected at "
            "\\d\\d:\\d\\d\\.\nClear it anyway\\?");
        Boxes().ExpectQuestion(notDownloaded, false);
        Boxes().ExpectMessage(TBoxIcon::Information, "Memory not cleared");
        Trigger("ActionClearMem");
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        Boxes().ExpectQuestion(notDownloaded, true);
        Boxes().ExpectMessage(TBoxIcon::Information, "Memory cleared");
        Trigger("ActionClearMem");
        // Once cleared there is nothing to lose: the plain question, then a
        // unit that answers with the wrong code.
        Boxes().ExpectQuestion(question, true);
        Boxes().ExpectMessage(TBoxIcon::Error, "Invalid response from ECM unit");
        Trigger("ActionClearMem");
        // mid(3) skips the three connect lines.
        QCOMPARE(Progress().mid(3), (QStringList{"Memory not cleared", "Memory cleared",
                                                 "Invalid response from ECM unit"}));
        QCOMPARE(Boxes().Shown().at(1).Title, QString("Memory not cleared"));
        QTRY_VERIFY(LevelLine(160, ":Erro:", "Invalid response from ECM unit")
                        .match(SoftwareLog())
                        .hasMatch());
        const QString log = SoftwareLog();
        QVERIFY(LevelLine(165, ":Info:", "Memory not cleared").match(log).hasMatch());
        QVERIFY(LevelLine(156, ":Info:", "Memory cleared").match(log).hasMatch());
        FinishUnit("HHH*CYH*");
    }

    void collectDataListsCoresAndFailureChangesNothing()
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        // The second "F" is never answered, so the second collect fails.
        m_unit->Expect("F"); // then silent: nothing was read
        m_unit->Start();
        Connected();
        Collect();
        auto* cores = Control<TListBox>("CoresListBox");
        const QString saved = SavedDownload(m_data.path());
        QVERIFY(!saved.isEmpty());
        QCOMPARE(Progress().mid(3), (QStringList{"Collect ECM Data", "ECM Data Collected",
                                                 "Cores Added To List", SavedLine(saved)}));
        QStringList expected;
        std::map<int32_t, int32_t> expectedMap;
        DumpData(Dump()).FillCoreList(expected, expectedMap);
        QCOMPARE(cores->Lines(), expected);
        QVERIFY(cores->Lines().at(0).contains("CORE-A"));
        QVERIFY(cores->Lines().at(2).contains("CORE-C"));
        // A fresh download lists its cores unticked, with none selected.
        for (int i = 0; i < cores->count(); ++i)
            QCOMPARE(cores->item(i)->checkState(), Qt::Unchecked);
        QCOMPARE(cores->selectedItems().size(), 0);
        QCOMPARE(Control<QLabel>("CoresTitle")->text(), QString("Cores"));

        // Selection, points and a tick are set so the failed collect can be shown to keep them.
        SelectCore(1);
        const QStringList points = Control<TPointsList>("PointsListBox")->Lines();
        cores->item(0)->setCheckState(Qt::Checked);
        Boxes().ExpectMessage(TBoxIcon::Error, "Could not collect ECM Data.");
        Trigger("ActionCollect");
        QCOMPARE(Boxes().Shown().back().Title, QString("Could not collect EC"));
        QCOMPARE(cores->Lines(), expected);
        QCOMPARE(cores->item(0)->checkState(), Qt::Checked);
        QCOMPARE(cores->currentRow(), 1);
        QCOMPARE(Control<TPointsList>("PointsListBox")->Lines(), points);
        QCOMPARE(Control<QLabel>("CoresTitle")->text(), QString("Cores"));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QTRY_VERIFY(LevelLine(132, ":Erro:", "Could not collect ECM Data.")
                        .match(SoftwareLog())
                        .hasMatch());
        FinishUnit("HFF");
    }

    void collectFailsWhenTheUnitVanishes()
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        m_unit->Start();
        Connected();
        Collect();
        const QStringList cores = Control<TListBox>("CoresListBox")->Lines();
        // Finishing and destroying the fake unit takes its pseudo-terminal away, so the next
        // collect cannot read.
        m_unit->Finish();
        m_unit.reset();
        Boxes().ExpectMessage(TBoxIcon::Error, "Could not collect ECM Data.");
        Trigger("ActionCollect");
        QCOMPARE(Control<TListBox>("CoresListBox")->Lines(), cores);
    }

    // A download cut short after a good one: an error that says how it ended
    // and how much came, the cores and points shown before kept, and every
    // line that came in the packets log.
    // lost: the progress lines that tell of a port that went away on the way.
    void CutShort(const std::function<void(TFakeUnit&, const QByteArray&)>& cut,
                  const QString& reason, const QStringList& lost = {})
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        // The second "F" is scripted by the caller with the dump's first 20 non-blank lines.
        cut(*m_unit, FirstLines(Dump(), 20));
        m_unit->Start();
        Connected();
        Collect();
        auto* cores = Control<TListBox>("CoresListBox");
        const QStringList listed = cores->Lines();
        SelectCore(1);
        // A tick and a selection set before the cut, which the failure must keep.
        cores->item(2)->setCheckState(Qt::Checked);
        const QStringList points = Control<TPointsList>("PointsListBox")->Lines();
        QVERIFY(!points.isEmpty());

        // The first core whole (11 lines), nine of the second's ten.
        const QString message = "Could not collect ECM Data. " + reason +
                                ": 2 cores received, the last one incomplete (20 lines). The "
                                "cores list is unchanged; what arrived is in the packets log.";
        Boxes().ExpectMessage(TBoxIcon::Error, message);
        Trigger("ActionCollect");
        QCOMPARE(Boxes().Shown().back().Title, QString("Could not collect EC"));
        // The whole first download and the cut second one are saved under different endings.
        const QString complete = SavedDownload(m_data.path(), "#ECM03117.ecmdump");
        const QString incomplete = SavedDownload(m_data.path(), " incomplete.ecmdump");
        QVERIFY(!complete.isEmpty() && !incomplete.isEmpty());
        QCOMPARE(Progress().mid(3), (QStringList{"Collect ECM Data", "ECM Data Collected",
                                                 "Cores Added To List", SavedLine(complete),
                                                 "Collect ECM Data", SavedLine(incomplete, false)} +
                                     lost + QStringList{message}));
        QCOMPARE(cores->Lines(), listed);
        QCOMPARE(cores->currentRow(), 1);
        QCOMPARE(cores->item(2)->checkState(), Qt::Checked);
        QCOMPARE(Control<TPointsList>("PointsListBox")->Lines(), points);
        QCOMPARE(Control<QLabel>("CoresTitle")->text(), QString("Cores"));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QTRY_VERIFY(LevelLine(134, ":Erro:", message).match(SoftwareLog()).hasMatch());
        const QStringList all = DumpLines(Dump());
        // Waits until both download blocks are closed in the packets log.
        QTRY_COMPARE(PacketBlocks().size(), 2);
        QCOMPARE(PacketBlocks().at(0), PacketBlock(all));
        QCOMPARE(PacketBlocks().at(1),
                 PacketBlock(all.mid(0, 20), {"Download incomplete - " + reason}));
    }

    // While a download runs the window repaints and counts, and no other
    // command can start.
    void collectShowsCountAndHoldsOtherCommands()
    {
        QByteArray dump = "\r\n";
        // Three cores of 25 points each, paced by the unit, so the poll sees the title while
        // receiving.
        for (int core = 0; core < 3; ++core)
            dump += CoreText("SLOW-" + QByteArray::number(core), 1704103200 + core * 3600, 25);
        dump += "End of memory!\r\n>";
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        m_unit->SetPacing(true);
        m_unit->Start();
        Connected();
        auto* title = Control<QLabel>("CoresTitle");
        QStringList titles;
        int tries = 0;
        QTimer poll;
        poll.setInterval(30);
        // While the title says Receiving, it tries three times each to trigger Check Battery,
        // Connect, Collect and the Connect button.
        connect(&poll, &QTimer::timeout, [&] {
            titles.append(title->text());
            if (title->text().startsWith("Receiving") && tries < 3) {
                ++tries;
                Trigger("ActionCheckBat");
                Trigger("ActionConnect");
                Trigger("ActionCollect");
                QTest::mouseClick(Control<QPushButton>("ButtonConnect"), Qt::LeftButton);
            }
        });
        poll.start();
        Trigger("ActionCollect");
        poll.stop();
        // The unit received only "HF", so every try was held.
        QCOMPARE(tries, 3);
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 3);
        QCOMPARE(title->text(), QString("Cores"));
        // At least two polls saw a count such as "Receiving: 12 lines, 1 core".
        QVERIFY2(titles.filter(QRegularExpression("^Receiving: [1-9]\\d* lines?, [1-3] cores?$"))
                         .size() >= 2,
                 qPrintable(titles.join('|')));
        // The download ends at "End of memory!"; the unit may still be pacing out ">".
        QVERIFY(m_unit->WaitDone());
        FinishUnit("HF");
    }

    void collectCutShortByAHangUp()
    {
        CutShort(
            [](TFakeUnit& unit, const QByteArray& part) {
                // Time enough to read what came before the line goes.
                unit.Expect("F").Answer(part).Delay(TMs(1500)).HangUp();
            },
            "The connection to the unit failed before the end of its memory (Read failed: the "
            "device was disconnected)",
            {"Connection lost on " + m_unit->PortPath()});
        FinishUnit("HFF");
    }

    // A download cut short whose file could not be saved whole either (a
    // full disk) gives one box with both, and no "saved to" line.
    void cutDownloadOnAFullDiskGivesOneBox()
    {
        QTemporaryDir disk;
        // A tmpfs of 8 KiB mounted over the temporary folder, which needs the rights to mount.
        QVERIFY(QProcess::execute("mount",
                                  {"-t", "tmpfs", "-o", "size=8k", "tmpfs", disk.path()}) == 0);
        // A lazy unmount runs when the case ends, even if a check fails first.
        const auto unmount = qScopeGuard([&disk] {
            QProcess::execute("umount", {"-l", disk.path()});
        });
        QByteArray part = "\r\n";
        // Cores are added until the data reaches 24,000 bytes, about three times the disk's size,
        // so the file cannot be written whole.
        for (int core = 0; part.size() < 24000; ++core)
            part += CoreText("FULL-" + QByteArray::number(core), 1704103200 + core * 600, 40);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(part).Delay(TMs(1500)).HangUp();
        m_unit->Start();
        // The second argument puts the data folder on the small disk.
        Open(m_unit->PortPath(), disk.path());
        Trigger("ActionConnect");
        const size_t before = Boxes().Shown().size();
        Boxes().ExpectMessage(TBoxIcon::Error,
                              QRegularExpression("Could not collect ECM Data\\. The connection to "
                                                 "the unit failed before the end of its memory.*"));
        Trigger("ActionCollect");
        const std::vector<TScriptedDialogs::TShown>& shown = Boxes().Shown();
        // Both failures arrive in a single box.
        QCOMPARE(shown.size(), before + 1);
        QVERIFY2(shown.back().Detail.contains("The download was not saved whole"),
                 qPrintable(shown.back().Detail));
        QVERIFY2(shown.back().Detail.contains("No space left on device"),
                 qPrintable(shown.back().Detail));
        QCOMPARE(Progress().filter("saved to"), QStringList());
        const QStringList saved =
            QDir(disk.path() + "/Downloads").entryList(QDir::Files, QDir::Name);
        QCOMPARE(saved.size(), 1);
        // Only the incomplete file exists, cut short by the full disk.
        QVERIFY2(saved.front().endsWith("#ECM03117 incomplete.ecmdump"), qPrintable(saved.front()));
    }

    void collectCutShortBySilence()
    {
        // One core ending in "!\r\n" without the ">" prompt.
        const QByteArray other = "\r\n" + CoreText("CORE-D", 1704362400, 2) + "!\r\n";
        CutShort(
            [&](TFakeUnit& unit, const QByteArray& part) {
                // The cut collect gets the 20 lines and then silence; the collect after it gets
                // other.
                unit.Expect("F").Answer(part).Expect("F").Answer(other);
            },
            "The unit stopped sending before the end of its memory");
        // A later download that works replaces the cores; the points of a
        // core no longer listed go with them.
        Trigger("ActionCollect");
        // The single new core replaces the three, and the points of the selected core go with
        // them.
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 1);
        QCOMPARE(Control<TPointsList>("PointsListBox")->count(), 0);
        // The file is finished on a worker: its line may come before or after
        // the cores are listed.
        const auto lastTwo = [this] { return Progress().mid(Progress().size() - 2); };
        // Waits until one of the last two progress lines is the saved line, in either order.
        QTRY_COMPARE(lastTwo().filter(QRegularExpression("^Download saved to ")).size(), 1);
        QVERIFY(lastTwo().contains("Cores Added To List"));
        QTRY_COMPARE(PacketBlocks().size(), 3);
        // The third block holds exactly the new core's lines.
        QCOMPARE(PacketBlocks().at(2), PacketBlock(DumpLines(other)));
        FinishUnit("HFFF");
    }

    // A day's memory at full speed: every line in the packets log, in order,
    // inside one block.
    void collectLargeMemoryKeepsEveryPacketLine()
    {
        QByteArray dump = "\r\n";
        for (int core = 0; core < 35; ++core)
            dump += CoreText("DAY-" + QByteArray::number(core), 1704103200 + core * 600, 993);
        dump += "End of memory!\r\n>";
        const QStringList lines = DumpLines(dump);
        // 35 cores of 1000 lines each; with 993 points per core, seven lines per core are not
        // points.
        QCOMPARE(lines.size(), 35000);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        m_unit->Start();
        Connected();
        Trigger("ActionCollect");
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 35);
        // A download this size may take up to 60 s to reach the log.
        QTRY_VERIFY_WITH_TIMEOUT(PacketBlocks().size() == 1, 60000);
        const QStringList block = PacketBlocks().at(0);
        // Four lines beyond the data: two rules and two headings.
        QCOMPARE(block.size(), lines.size() + 4);
        QVERIFY(block == PacketBlock(lines));
        FinishUnit("HF");
    }

    void clickingCoreShowsItAndUnitsFollowSetup()
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        m_unit->Start();
        Connected();
        Collect();
        const TECMData data = DumpData(Dump());
        SelectCore(2);
        QStringList metric;
        // The points list starts metric.
        data.GetSummary(1704276000, metric, true);
        QCOMPARE(Control<TPointsList>("PointsListBox")->Lines(), metric);

        Boxes().ExpectDialog("FormSetup", [](QDialog& dialog) {
            dialog.findChild<QRadioButton*>("RadioImperial")->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        QStringList imperial;
        data.GetSummary(1704276000, imperial, false);
        // The two unit systems must give different text, or the next check would prove nothing.
        QVERIFY(imperial != metric);
        QCOMPARE(Control<TPointsList>("PointsListBox")->Lines(), imperial);
        FinishUnit("HF");
    }

    void exportAllThenTickedCores()
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        m_unit->Start();
        Connected();
        // Before any download nothing is written, and the message still comes.
        const QString finished = "Finished exporting data to " + m_data.path() + ".";
        // With no cores, export still reports that it finished, under the application's title.
        Boxes().ExpectMessage(TBoxIcon::None, finished);
        Trigger("ActionExport");
        QVERIFY(ExportedFiles(m_data.path()).empty());
        QCOMPARE(Boxes().Shown().back().Title, ApplicationTitle());

        Collect();
        const TECMData data = DumpData(Dump());
        QTemporaryDir all;
        Boxes().ExpectDialog("FormSetup", [&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("EditDataDirectory")->setText(all.path());
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        Boxes().ExpectMessage(TBoxIcon::None, "Finished exporting data to " + all.path() + ".");
        Trigger("ActionExport");
        std::map<QString, QByteArray> expected;
        // With no core ticked, every core is exported.
        for (int32_t key : {1704103200, 1704189600, 1704276000}) {
            const TECMCore core = data.GetCore(key);
            // Metric, since nothing has changed the units yet.
            expected[core.GetTimestampText() + "-" + core.GetName()] = CsvBytes(core, true);
        }
        QCOMPARE(ExportedFiles(all.path()), expected);

        QTemporaryDir ticked;
        Boxes().ExpectDialog("FormSetup", [&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("EditDataDirectory")->setText(ticked.path());
            dialog.findChild<QRadioButton*>("RadioImperial")->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        auto* cores = Control<TListBox>("CoresListBox");
        // Rows 0 and 2 hold CORE-A and CORE-C, the cores with the first and the last key.
        cores->item(0)->setCheckState(Qt::Checked);
        cores->item(2)->setCheckState(Qt::Checked);
        Boxes().ExpectMessage(TBoxIcon::None, "Finished exporting data to " + ticked.path() + ".");
        Trigger("ActionExport");
        expected.clear();
        for (int32_t key : {1704103200, 1704276000}) {
            const TECMCore core = data.GetCore(key);
            // Imperial this time, as chosen in the same Setup.
            expected[core.GetTimestampText() + "-" + core.GetName()] = CsvBytes(core, false);
        }
        QCOMPARE(ExportedFiles(ticked.path()), expected);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        FinishUnit("HF");
    }

    // An export that fails shows the standard error box; the cursor comes back
    // and the next command runs.
    void exportFailureShowsErrorAndFreesTheWindow()
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        m_unit->Expect("A").Answer(BatteryReply);
        m_unit->Start();
        // A regular file given as the data folder.
        const QString notAFolder = m_data.path() + "/file";
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Open(m_unit->PortPath(), notAFolder);
        Trigger("ActionConnect");
        // A data folder that is no folder cannot keep the download either;
        // that is told first, and the download goes on.
        Boxes().ExpectMessage(TBoxIcon::Error, "This download will not be saved to disk.");
        Collect();
        const TECMCore first = DumpData(Dump()).GetCore(1704103200);
        const QString coreFolder = notAFolder + "/" + first.GetTimestampText() + "-CORE-A";
        std::error_code error;
        // Making folders under a file fails; its error text is what the window's box must show, so
        // the expectation follows the platform's wording.
        std::filesystem::create_directories(QFile::encodeName(coreFolder).toStdString(), error);
        QVERIFY(error);
        Boxes().ExpectMessage(TBoxIcon::Error,
                              QStringLiteral("Cannot create folder \"%1\": %2")
                                  .arg(coreFolder, QString::fromStdString(error.message())));
        QTest::mouseClick(Control<QPushButton>("ExportDataButton"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The next command runs after the failed export and the box.
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        FinishUnit("HFA");
    }

    void startWithoutDataNameOpensSettingsPage()
    {
        m_unit->Expect("H").Answer(Identity);
        m_unit->Start();
        Open(m_unit->PortPath());
        Trigger("ActionConnect");
        Boxes().ExpectMessage(TBoxIcon::Error, "Enter a core name to collect data");
        Boxes().ExpectDialog("FormSetup", [](QDialog& dialog) {
            // Setup opens at page 0 when no core name is set.
            QCOMPARE(dialog.findChild<QTabWidget*>("PageControl")->currentIndex(), 0);
            dialog.done(QDialog::Rejected);
        });
        Trigger("ActionStart");
        QTRY_VERIFY(LevelLine(82, ":Erro:", "Enter a core name to collect data")
                        .match(SoftwareLog())
                        .hasMatch());
        FinishUnit("H");
    }

    void surveyThatPasses()
    {
        const QByteArray sent = SurveyStart();
        // Step 4 long enough for several blinks even on a loaded machine.
        m_unit->Delay(TMs(1500)).Answer("\r\n[205]").Delay(TMs(2500)).Answer("\r\n[206]");
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");
        // The colours seen while each step's indicator was blinking.
        std::set<QRgb> step3;
        std::set<QRgb> step4;
        RunSurvey(
            [&](TSurveyForm& survey) {
                if (survey.bRunning())
                    QVERIFY(!survey.BitBtnOk->isEnabled() && survey.BitBtnAbort->isEnabled());
                if (survey.Blink()->Shape() == survey.ShapeWaitingForWand)
                    step3.insert(survey.ShapeWaitingForWand->Colour().rgb());
                if (survey.Blink()->Shape() == survey.ShapeWaitingForFinish)
                    step4.insert(survey.ShapeWaitingForFinish->Colour().rgb());
            },
            [&](TSurveyForm& survey) {
                // Every step passed.
                QCOMPARE(Shapes(survey), std::vector<QColor>(5, TBlinkShape::PassedColour));
            });
        // The ramp in step 3, dark brown and white in step 4.
        step3.erase(TBlinkShape::IdleColour.rgb());
        QVERIFY2(step3.size() >= 2, "step 3 did not animate");
        for (QRgb colour : step3) {
            bool inRamp = false;
            for (int step = 1; step <= 8; ++step)
                inRamp = inRamp || TBlinkShape::iRampColour(step).rgb() == colour;
            QVERIFY(inRamp);
        }
        step4.erase(TBlinkShape::IdleColour.rgb());
        // Step 4 shows only the two blink colours.
        QCOMPARE(step4, (std::set<QRgb>{TBlinkShape::iToggleColour(true).rgb(),
                                        TBlinkShape::iToggleColour(false).rgb()}));
        QCOMPARE(Progress().last(), QString("Survey mode started"));
        QTRY_VERIFY(LevelLine(89, ":Info:", "Survey mode started").match(SoftwareLog()).hasMatch());
        FinishUnit(sent);
    }

    void surveyClosedBeforeItStartsSendsNothing()
    {
        m_unit->Expect("H").Answer(Identity);
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");
        Boxes().ExpectDialog("SurveyForm", [](QDialog& dialog) {
            auto& survey = static_cast<TSurveyForm&>(dialog);
            QVERIFY(survey.BitBtnOk->isEnabled() && survey.BitBtnAbort->isEnabled());
            // Before OK or a run, every indicator is idle.
            QCOMPARE(Shapes(survey), std::vector<QColor>(5, TBlinkShape::IdleColour));
            QTest::mouseClick(survey.BitBtnOk, Qt::LeftButton);
            QVERIFY(!survey.isVisible());
        });
        Trigger("ActionStart");
        // Time for any late send to reach the unit before the bytes are checked.
        QTest::qWait(400);
        FinishUnit("H");
    }

    void surveyFailsAtStepOne()
    {
        // "*" is never answered, so step one fails.
        m_unit->Expect("H").Answer(Identity).Expect("*");
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");
        RunSurvey(nullptr, [](TSurveyForm& survey) {
            const std::vector<QColor> expected{TBlinkShape::FailedColour, TBlinkShape::IdleColour,
                                               TBlinkShape::IdleColour, TBlinkShape::IdleColour,
                                               TBlinkShape::IdleColour};
            QCOMPARE(Shapes(survey), expected);
        });
        FinishUnit("H*");
    }

    void surveyFailsWhenNameEchoDiffers()
    {
        // The unit echoes CORE-7 while CORE-1 was sent.
        const QByteArray sent = SurveyStart("CORE-7");
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");
        RunSurvey(nullptr, [](TSurveyForm& survey) {
            const std::vector<QColor> expected{TBlinkShape::PassedColour, TBlinkShape::FailedColour,
                                               TBlinkShape::IdleColour, TBlinkShape::IdleColour,
                                               TBlinkShape::IdleColour};
            QCOMPARE(Shapes(survey), expected);
        });
        FinishUnit(sent);
    }

    // Abort answered No goes on waiting; Yes breaks off step 3, the stop
    // command reaches the unit, and the window's commands work afterwards.
    void surveyAbortedInStepThree()
    {
        const QByteArray sent = SurveyStart();
        // The stop command "*" is answered with the prompt, and "A" is kept for the battery check
        // afterwards.
        m_unit->Expect("*").Answer("\r\n>").Expect("A").Answer(BatteryReply);
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");
        int clicks = 0;
        int ticksInStep3 = 0;
        RunSurvey(
            [&](TSurveyForm& survey) {
                if (survey.Blink()->Shape() != survey.ShapeWaitingForWand)
                    return;
                // Let the indicator tick a few times between the clicks.
                if (++ticksInStep3 % 3 == 0 && clicks < 2) {
                    ++clicks;
                    QTest::mouseClick(survey.BitBtnAbort, Qt::LeftButton);
                }
            },
            [](TSurveyForm& survey) {
                const std::vector<QColor> expected{
                    TBlinkShape::PassedColour, TBlinkShape::PassedColour, TBlinkShape::FailedColour,
                    TBlinkShape::IdleColour, TBlinkShape::IdleColour};
                // Steps 1 and 2 passed, the aborted step 3 failed, and the rest never ran.
                QCOMPARE(Shapes(survey), expected);
            },
            {false, true});
        QCOMPARE(clicks, 2);
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        // After the survey's bytes come the stop command and the battery query.
        FinishUnit(sent + "*A");
    }
};

ECM_UI_TEST_MAIN(TCommandsTest)
#include "CommandsTest.moc"

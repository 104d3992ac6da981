// Saved downloads through the real window: the file a download grows into,
// opening one again (dialog, recent list, dropped file), hostile files, a
// killed program, a data folder that cannot be written, Cancel, and the
// Clear Memory question that knows what was saved. Each case runs in its own
// process (the log manager starts once per run), as an ordinary user: root
// would write to a read-only folder.
#include "DumpText.h"
#include "FakeUnit.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"
#include "WindowFixture.h"

#include "model/ECMData.h"
#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/main/fMain.h"
#include "ui/plot/CorePlot.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TMs = std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

const QByteArray Identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";
const QByteArray BatteryReply =
    "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>";
const QString PlainClearQuestion =
    "This action is irreversible. Make sure you have saved all your data!\nContinue?";
const QString Cancelled = "Download cancelled after \\d+ lines\\. The cores shown are unchanged\\. "
                          "The unit goes on sending until the end of its memory; the next command "
                          "waits until it has finished\\.";

QByteArray CoreText(const QByteArray& name, qint64 key, int points)
{
    return UnitCoreText(name, key, points, 0.01);
}

// Three cores, not in time order, ending with the end line.
QByteArray Dump()
{
    return "\r\n" + CoreText("CORE-B", 1704189600, 4) + CoreText("CORE-A", 1704103200, 3) +
           CoreText("CORE-C", 1704276000, 5) + "End of memory!\r\n";
}

// A dump as a unit may really send it: CR LF and LF-only lines, blank and
// white lines, a NUL, and Latin-1 letters in a name.
QByteArray MixedDump()
{
    const QByteArray latin1 = QByteArray("Br") + char(0xE4) + "u-" + char(0xE9) + "t" + char(0xE9);
    QByteArray lfOnly = CoreText(latin1, 1704103200, 3);
    lfOnly.replace("\r\n", "\n");
    return "\r\n" + CoreText("CORE-B", 1704189600, 4) + lfOnly + "\r\n   \r\n\t\n" +
           QByteArray("\0\r\n", 3) + CoreText("CORE-C", 1704276000, 5) + "End of memory!\r\n";
}

// The same memory as another unit sends it: its cores carry its serial.
QByteArray OtherUnits(const QByteArray& dump)
{
    return QByteArray(dump).replace("ECM03117", "ECM03118");
}

const QByteArray OtherIdentity = "\r\nECM V3.02\r\nSerial #ECM03118\r\n>";

// A memory of many days, just below what a unit's memory can hold.
QByteArray LargeDump(int cores)
{
    QByteArray dump = "\r\n";
    for (int core = 0; core < cores; ++core)
        dump +=
            UnitCoreText("BIG-" + QByteArray::number(core), 1600000000 + core * 600, 868, 0.001);
    return dump + "End of memory!\r\n>";
}

// A memory that takes some seconds at the line rate.
QByteArray SlowDump()
{
    QByteArray dump = "\r\n";
    for (int core = 0; core < 4; ++core)
        dump += CoreText("SLOW-" + QByteArray::number(core), 1704103200 + core * 3600, 60);
    return dump + "End of memory!\r\n>";
}

// The lines the download keeps: trimmed of blanks and control characters,
// empty ones dropped, up to the end line.
QStringList DumpLines(const QByteArray& dump)
{
    QStringList lines;
    for (const QByteArray& raw : dump.split('\n')) {
        QString text = QString::fromLatin1(raw);
        while (!text.isEmpty() && text.front().unicode() <= 32)
            text.remove(0, 1);
        while (!text.isEmpty() && text.back().unicode() <= 32)
            text.chop(1);
        if (text.contains('!') || text.contains('>'))
            break;
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines;
}

QStringList CoreList(const QByteArray& dump)
{
    TECMData data;
    data.LoadDump(DumpLines(dump));
    QStringList lines;
    std::map<int32_t, int32_t> index;
    data.FillCoreList(lines, index);
    return lines;
}

// The first count lines the unit sends of a dump, each with its line end.
QByteArray FirstLines(const QByteArray& dump, int count)
{
    qsizetype at = 0;
    for (int kept = 0; kept < count;) {
        const qsizetype end = dump.indexOf('\n', at);
        if (!dump.mid(at, end - at).trimmed().isEmpty())
            ++kept;
        at = end + 1;
    }
    return dump.left(at);
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    return file.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The saved downloads in a data folder, by name.
QStringList SavedDownloads(const QString& dataDir)
{
    QStringList paths;
    for (const QString& name : QDir(dataDir + "/Downloads").entryList(QDir::Files, QDir::Name))
        paths.append(dataDir + "/Downloads/" + name);
    return paths;
}

// Every CSV file under a folder, by its core folder's name.
std::map<QString, QByteArray> ExportedFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, {"*.csv"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QFileInfo(path).dir().dirName()] = ReadBytes(path);
    }
    return files;
}

// Root ignores permission bits; every case runs as nobody. Done before any
// thread starts. The process stays open to a debugger and to the leak
// checker, which the change of user would otherwise forbid.
void RunAsOrdinaryUser()
{
    if (geteuid() != 0)
        return;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        qFatal("cannot give up root");
    prctl(PR_SET_DUMPABLE, 1);
}

} // namespace

class TDownloadsTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:
    void Connected(const QString& dataDir = QString())
    {
        Open(m_unit->PortPath(), dataDir);
        Trigger("ActionConnect");
        QVERIFY(Control<QAction>("ActionCollect")->isEnabled());
    }
    void SetDataDir(const QString& folder)
    {
        Boxes().ExpectDialog("FormSetup", [folder](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("EditDataDirectory")->setText(folder);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
    }
    void SelectCore(int row)
    {
        auto* cores = Control<TListBox>("CoresListBox");
        QTest::mouseClick(cores->viewport(), Qt::LeftButton, {},
                          cores->visualItemRect(cores->item(row)).center());
        QCOMPARE(cores->currentRow(), row);
    }
    void Export(const QString& folder)
    {
        Boxes().ExpectMessage(TBoxIcon::None, "Finished exporting data to " + folder + ".");
        Trigger("ActionExport");
    }
    void FinishUnit(const QByteArray& received)
    {
        m_unit->Finish();
        QCOMPARE(m_unit->Received(), received);
        QCOMPARE(m_unit->Failure(), QString());
    }
    // The File menu's entries, as its user sees them when it opens.
    QStringList FileMenu()
    {
        auto* menu = Control<QMenu>("MenuFile");
        emit menu->aboutToShow();
        QStringList entries;
        for (QAction* action : menu->actions())
            entries.append(action->isSeparator() ? QString("-") : action->text());
        return entries;
    }
    QStringList RecentTips()
    {
        FileMenu();
        QStringList tips;
        for (QAction* action : Control<QMenu>("MenuFile")->actions())
            if (action->objectName().startsWith("ActionRecent"))
                tips.append(action->toolTip());
        return tips;
    }
    // Drags files onto the window and drops them there when it takes them.
    bool Drop(const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = m_window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        return drop.isAccepted();
    }
    // Runs a Collect Data that is stopped once some lines came in.
    void CollectAndCancel(const std::function<void()>& cancel)
    {
        auto* button = Control<QPushButton>("CancelDownloadButton");
        QVERIFY(!button->isVisible());
        bool cancelled = false;
        bool wasShown = false;
        bool droppedWhileBusy = true;
        QTimer poll;
        poll.setInterval(30);
        connect(&poll, &QTimer::timeout, [&] {
            const QRegularExpressionMatch count =
                QRegularExpression("^Receiving: (\\d+) lines").match(CoresTitle());
            if (cancelled || !count.hasMatch() || count.captured(1).toInt() < 20)
                return;
            wasShown = button->isVisible() && button->isEnabled();
            // Other commands stay held while Cancel gets through, and no
            // file is taken from a drag.
            QTest::mouseClick(Control<QPushButton>("ButtonCheckBat"), Qt::LeftButton);
            droppedWhileBusy = Drop({QUrl::fromLocalFile(m_data.path() + "/any.ecmdump")});
            cancelled = true;
            cancel();
        });
        poll.start();
        Boxes().ExpectMessage(TBoxIcon::Information, QRegularExpression(Cancelled));
        Trigger("ActionCollect");
        poll.stop();
        QVERIFY(cancelled);
        QVERIFY(wasShown);
        QVERIFY(!droppedWhileBusy);
        QVERIFY(!button->isVisible());
    }

    // The recent list's file stalls every opening (a FIFO nobody writes to,
    // as a dead disk would), from the start or from a download on: the
    // window starts, saves the download, shows it in the File menu, keeps its
    // timers going and takes clicks while the list waits; once the disk
    // answers, the list is written.
    void StalledRecentList(bool fromStart)
    {
        const QString list = DefaultSettingsFolder() + "/RecentDownloads.txt";
        QVERIFY(QDir().mkpath(DefaultSettingsFolder()));
        const auto stall = [&list] {
            return ::mkfifo(QFile::encodeName(list).constData(), 0600) == 0;
        };
        if (fromStart)
            QVERIFY(stall());
        // The disk answers when the case says so, or after a while: a window
        // that waits for it makes the case fail rather than hang.
        std::atomic<bool> answer{false};
        std::atomic<bool> answered{false};
        std::atomic<bool> stop{false};
        std::thread disk([&] {
            const TClock::time_point latest = TClock::now() + TMs(15000);
            while (!stop) {
                std::this_thread::sleep_for(TMs(20));
                if (!answer && TClock::now() < latest)
                    continue;
                answered = true;
                struct stat status
                {
                };
                // Each opening that waits gets an empty list.
                if (::lstat(QFile::encodeName(list).constData(), &status) == 0 &&
                    S_ISFIFO(status.st_mode)) {
                    const int fd = ::open(QFile::encodeName(list).constData(),
                                          O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
            }
        });
        const auto joinDisk = qScopeGuard([&] {
            stop = true;
            disk.join();
        });
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start();

        const QByteArray dump = Dump();
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump + ">");
        m_unit->Start();
        Connected();
        QVERIFY2(!answered, "the window waited for the recent list to start");
        if (!fromStart) {
            // The list was read at the start; the download's file goes into it.
            QTest::qWait(200);
            QVERIFY(stall());
        }
        Trigger("ActionCollect");
        const QStringList saved = SavedDownloads(m_data.path());
        QCOMPARE(saved.size(), 1);
        QVERIFY2(!saved.front().contains("incomplete"), qPrintable(saved.front()));
        QCOMPARE(Progress().last(), "Download saved to " + saved.front());
        QCOMPARE(RecentTips(), QStringList{saved.front()});

        // The window turns while the list's look and write wait.
        ticks = 0;
        QTest::qWait(1000);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        SelectCore(1);
        QCOMPARE(Cores(), CoreList(dump));
        QVERIFY2(!answered, "the window waited for the recent list");

        answer = true;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(list).isFile() &&
                                     ReadBytes(list) == QFile::encodeName(saved.front()) + "\n",
                                 20000);
        QTRY_COMPARE(RecentTips(), QStringList{saved.front()});
        FinishUnit("HF");
    }

private slots:
    void init() { StartFixture(); }
    void cleanup()
    {
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Every byte after 'F', exactly as it came, named by the time the
    // download started and the unit's serial; the progress list says where.
    void savedFileIsWhatTheUnitSent()
    {
        const QByteArray dump = MixedDump();
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        m_unit->Start();
        Connected();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        Trigger("ActionCollect");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QCOMPARE(Cores(), CoreList(dump));
        QVERIFY(Cores().at(0).contains(QString::fromLatin1("Br\xe4u-\xe9t\xe9")));

        const QStringList saved = SavedDownloads(m_data.path());
        QCOMPARE(saved.size(), 1);
        const QString name = QFileInfo(saved.front()).fileName();
        const QRegularExpressionMatch stamp =
            QRegularExpression("^(\\d\\d-\\d\\d-\\d\\d \\d{6})#ECM03117\\.ecmdump$").match(name);
        QVERIFY2(stamp.hasMatch(), qPrintable(name));
        const QDateTime started =
            QDateTime::fromString("20" + stamp.captured(1), "yyyy-MM-dd HHmmss");
        QVERIFY2(started >= before.addMSecs(-before.time().msec()) && started <= after,
                 qPrintable(name));
        QCOMPARE(ReadBytes(saved.front()), dump);
        QCOMPARE(Progress().mid(3),
                 (QStringList{"Collect ECM Data", "ECM Data Collected", "Cores Added To List",
                              "Download saved to " + saved.front()}));
        // The cores come from the unit: the titles are the usual ones.
        QCOMPARE(m_window->windowTitle(), QString("ECM Control software"));
        QCOMPARE(CoresTitle(), QString("Cores"));
        QCOMPARE(FileMenu(),
                 (QStringList{"&Open Download\u2026", "&Season\u2026", "Borehole &Record\u2026",
                              "-", "&1 " + name, "-", "E&xit"}));
        QCOMPARE(RecentTips(), QStringList{saved.front()});
        FinishUnit("HF");
    }

    // Opened again through the File menu, a download gives the cores,
    // points and CSV files the live one gave.
    void reopenedDownloadMatchesTheLiveOne()
    {
        const QByteArray dump = MixedDump();
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        m_unit->Start();
        Connected();
        Trigger("ActionCollect");
        const QStringList cores = Cores();
        QCOMPARE(cores.size(), 3);
        SelectCore(1);
        const QStringList points = Points();
        QVERIFY(points.size() > 6);
        Export(m_data.path());
        const std::map<QString, QByteArray> exported = ExportedFiles(m_data.path());
        QCOMPARE(exported.size(), size_t(3));
        const QString path = SavedDownloads(m_data.path()).value(0);
        const QString name = QFileInfo(path).fileName();

        Boxes().ExpectOpenFile(path);
        Trigger("ActionOpen");
        const TScriptedDialogs::TShown& dialog = Boxes().Shown().back();
        QCOMPARE(dialog.Kind, TScriptedDialogs::TKind::OpenFile);
        QCOMPARE(dialog.Text, m_data.path() + "/Downloads");
        QVERIFY2(dialog.Detail.startsWith("ECM downloads (*.ecmdump)"), qPrintable(dialog.Detail));
        QCOMPARE(Cores(), cores);
        for (int i = 0; i < cores.size(); ++i)
            QCOMPARE(Control<TListBox>("CoresListBox")->item(i)->checkState(), Qt::Unchecked);
        QCOMPARE(Points(), QStringList());
        QCOMPARE(m_window->windowTitle(), "ECM Control software - " + name);
        QCOMPARE(CoresTitle(), "Cores of " + QFileInfo(path).completeBaseName());
        QCOMPARE(Progress().mid(Progress().size() - 2),
                 (QStringList{"Opening " + name, "Opened " + name + ": 3 cores"}));
        SelectCore(1);
        QCOMPARE(Points(), points);

        QTemporaryDir second;
        SetDataDir(second.path());
        Export(second.path());
        QCOMPARE(ExportedFiles(second.path()), exported);
        FinishUnit("HF");
    }

    // No unit is needed: a file named to the window, or dropped on it, is
    // shown and exported; an incomplete one says so; the recent list
    // reopens them.
    void openedOfflineShowsIncompleteAndExports()
    {
        const QByteArray dump = Dump();
        const QString whole = m_data.path() + "/whole.ecmdump";
        const QString part = m_data.path() + "/part.ecmdump";
        QVERIFY(WriteBytes(whole, dump));
        QVERIFY(WriteBytes(part, FirstLines(dump, 20)));
        QTemporaryDir exports;
        Open(QString(), exports.path());
        QVERIFY(!Control<QAction>("ActionCollect")->isEnabled());

        m_window->OpenDownload(whole);
        QCOMPARE(Cores(), CoreList(dump));
        Export(exports.path());
        TECMData data;
        data.LoadDump(DumpLines(dump));
        std::map<QString, QByteArray> expected;
        for (int32_t key : {1704103200, 1704189600, 1704276000}) {
            const TECMCore core = data.GetCore(key);
            QStringList lines;
            core.AddCsvLines(lines, true);
            expected[core.GetTimestampText() + "-" + core.GetName()] =
                (lines.join("\r\n") + "\r\n").toUtf8();
        }
        QCOMPARE(ExportedFiles(exports.path()), expected);

        // Only one saved download at a time is taken from a drag.
        QVERIFY(!Drop({QUrl::fromLocalFile(whole), QUrl::fromLocalFile(part)}));
        QVERIFY(!Drop({QUrl::fromLocalFile(m_data.path() + "/notes.txt")}));
        QVERIFY(Drop({QUrl::fromLocalFile(part)}));
        QTRY_COMPARE(Cores(), CoreList(FirstLines(dump, 20)));
        QCOMPARE(Cores().size(), 2);
        QCOMPARE(m_window->windowTitle(), "ECM Control software - part.ecmdump (incomplete)");
        QCOMPARE(CoresTitle(), QString("Cores of part (incomplete)"));
        QCOMPARE(Progress().last(), QString("Opened part.ecmdump: 2 cores, incomplete: the "
                                            "download ended before the end of the unit's memory"));

        QCOMPARE(RecentTips(), (QStringList{part, whole}));
        Trigger("ActionRecent2");
        QCOMPARE(Cores(), CoreList(dump));
        QCOMPARE(CoresTitle(), QString("Cores of whole"));
        QCOMPARE(RecentTips(), (QStringList{whole, part}));
        // A file gone since is left out of the menu.
        QVERIFY(QFile::remove(part));
        // Looked at on a worker: the menu follows once the answer came.
        QTRY_COMPARE(RecentTips(), QStringList{whole});
    }

    // Whatever the file holds, a file that is no download is reported and
    // nothing shown changes.
    void hostileFilesChangeNothing()
    {
        const QString good = m_data.path() + "/good.ecmdump";
        QVERIFY(WriteBytes(good, Dump()));
        Open(QString());
        m_window->OpenDownload(good);
        SelectCore(2);
        const QStringList cores = Cores();
        const QStringList points = Points();
        const QString title = m_window->windowTitle();
        const QStringList recent = RecentTips();

        QByteArray binary(64 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(17);
        for (char& byte : binary)
            byte = char(generator.bounded(256));
        const std::vector<std::pair<QString, std::function<bool(const QString&)>>> files{
            {"text.ecmdump", [](const QString& p) { return WriteBytes(p, "not\r\na dump\r\n"); }},
            {"binary.ecmdump", [&](const QString& p) { return WriteBytes(p, binary); }},
            {"empty.ecmdump", [](const QString& p) { return WriteBytes(p, ""); }},
            {"folder.ecmdump", [](const QString& p) { return QDir().mkpath(p); }},
            {"missing.ecmdump", [](const QString&) { return true; }},
            {"one-line.ecmdump",
             [](const QString& p) { return WriteBytes(p, QByteArray(3 << 20, 'x')); }},
            {"huge.ecmdump",
             [](const QString& p) {
                 QFile file(p);
                 return file.open(QIODevice::WriteOnly) && file.resize(qint64(100) << 20);
             }},
        };
        for (const auto& [name, make] : files) {
            const QString path = m_data.path() + "/" + name;
            QVERIFY2(make(path), qPrintable(name));
            Boxes().ExpectMessage(TBoxIcon::Error, "Could not open the download.");
            m_window->OpenDownload(path);
            const TScriptedDialogs::TShown& shown = Boxes().Shown().back();
            QVERIFY2(shown.Detail.contains(path), qPrintable(shown.Detail));
            QCOMPARE(Cores(), cores);
            QCOMPARE(Control<TListBox>("CoresListBox")->currentRow(), 2);
            QCOMPARE(Points(), points);
            QCOMPARE(m_window->windowTitle(), title);
            QCOMPARE(RecentTips(), recent);
            QCOMPARE(Progress().last(), QString("Could not open the download."));
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        }
    }

    // The connection goes mid-download: the file keeps every byte that came,
    // under a name that says it is incomplete, and opens as incomplete.
    void hangUpLeavesAnIncompleteFile()
    {
        const QByteArray part = FirstLines(Dump(), 20);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(part).Delay(TMs(1500)).HangUp();
        m_unit->Start();
        Connected();
        Boxes().ExpectMessage(TBoxIcon::Error,
                              QRegularExpression("Could not collect ECM Data\\. The connection to "
                                                 "the unit failed before the end of its memory.*"));
        Trigger("ActionCollect");
        const QStringList saved = SavedDownloads(m_data.path());
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.front().endsWith("#ECM03117 incomplete.ecmdump"), qPrintable(saved.front()));
        QCOMPARE(ReadBytes(saved.front()), part);
        QVERIFY(Progress().contains("Incomplete download saved to " + saved.front()));
        QCOMPARE(Cores(), QStringList());

        m_window->OpenDownload(saved.front());
        QCOMPARE(Cores().size(), 2);
        // The title says "incomplete" once.
        QVERIFY2(CoresTitle().endsWith("#ECM03117 (incomplete)"), qPrintable(CoresTitle()));
        QVERIFY(m_window->windowTitle().endsWith("#ECM03117 incomplete.ecmdump (incomplete)"));
    }

    // A unit whose memory is empty sends its end line only: that is said
    // plainly, and no file is kept to be offered later.
    void emptyMemoryIsSaidPlainly()
    {
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer("\r\nEnd of memory!\r\n>");
        m_unit->Start();
        Connected();
        Trigger("ActionCollect");
        QCOMPARE(Progress().last(), QString("The unit's memory is empty"));
        QCOMPARE(Progress().filter("saved to"), QStringList());
        QCOMPARE(SavedDownloads(m_data.path()), QStringList());
        QCOMPARE(RecentTips(), QStringList());
        FinishUnit("HF");
    }

    // A program killed two seconds into a download leaves a file holding at
    // least what it had received a second before.
    void killedProgramKeepsAllButTheLastSecond()
    {
        QByteArray dump = "\r\n";
        for (int core = 0; dump.size() < 30000; ++core)
            dump += CoreText("KILL-" + QByteArray::number(core), 1704103200 + core * 600, 100);
        dump += "End of memory!\r\n>";
        m_unit->SetPacing(true);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        m_unit->Start();
        WriteSettings(m_unit->PortPath(), m_data.path());

        QProcess child;
        child.setProgram(QStringLiteral(UI_DOWNLOAD_CHILD));
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start();
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return m_unit->Received() == "HF"; }, 60000));

        // What the program has taken from the line, sampled as time goes.
        std::vector<std::pair<TClock::time_point, qint64>> taken;
        const TClock::time_point start = TClock::now();
        while (TClock::now() - start < TMs(2000)) {
            taken.emplace_back(TClock::now(), m_unit->Sent() - m_unit->Pending() - Identity.size());
            QTest::qWait(20);
        }
        const TClock::time_point killed = TClock::now();
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        qint64 secondBefore = 0;
        for (const auto& [at, count] : taken)
            if (at <= killed - TMs(1000))
                secondBefore = count;
        const QStringList saved = SavedDownloads(m_data.path());
        QCOMPARE(saved.size(), 1);
        const QByteArray bytes = ReadBytes(saved.front());
        qInfo("%lld bytes kept; %lld taken a second before the kill", qint64(bytes.size()),
              secondBefore);
        QVERIFY2(secondBefore > 1000, qPrintable(QString::number(secondBefore)));
        QVERIFY2(bytes.size() >= secondBefore,
                 qPrintable(QStringLiteral("%1 bytes kept, %2 taken a second before the kill")
                                .arg(bytes.size())
                                .arg(secondBefore)));
        QVERIFY(bytes.size() < dump.size());
        QVERIFY(dump.startsWith(bytes));
        m_unit->Finish();
    }

    // A data folder that cannot take the download is told before the first
    // byte, in one box; the download goes on, and the memory counts as not
    // saved.
    void unwritableDataFolderIsToldFirst()
    {
        const QString folder = m_data.path() + "/data";
        QVERIFY(QDir().mkpath(folder));
        m_unit->Expect("H").Answer(Identity);
        for (int i = 0; i < 3; ++i)
            m_unit->Expect("F").Answer(Dump());
        m_unit->Expect("H").Answer(Identity);
        m_unit->Start();
        Connected(folder);
        const QString goesOn =
            "\nThe download goes on: export its cores before closing the program.";
        const std::vector<std::pair<std::function<bool()>, QRegularExpression>> cases{
            // The data folder is read-only.
            {[&] { return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner); },
             QRegularExpression("^Cannot create folder \"" + QRegularExpression::escape(folder) +
                                "/Downloads\": Permission denied" + goesOn + "$")},
            // Its Downloads folder is.
            {[&] {
                 return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner) &&
                        QDir().mkpath(folder + "/Downloads") &&
                        QFile::setPermissions(folder + "/Downloads",
                                              QFile::ReadOwner | QFile::ExeOwner);
             },
             QRegularExpression("^Cannot create file \"" + QRegularExpression::escape(folder) +
                                "/Downloads/[^\"/]+#ECM03117 incomplete\\.ecmdump\": .+" + goesOn +
                                "$")},
            // The data folder is a file.
            {[&] {
                 return QFile::setPermissions(folder + "/Downloads", QFile::ReadOwner |
                                                                         QFile::WriteOwner |
                                                                         QFile::ExeOwner) &&
                        QDir(folder).removeRecursively() && WriteBytes(folder, "a file");
             },
             QRegularExpression("^Cannot create folder \"" + QRegularExpression::escape(folder) +
                                "/Downloads\": .+" + goesOn + "$")},
        };
        for (const auto& [make, detail] : cases) {
            QVERIFY(make());
            Control<TListBox>("CoresListBox")->clear();
            Boxes().ExpectMessage(TBoxIcon::Error, "This download will not be saved to disk.");
            Trigger("ActionCollect");
            const TScriptedDialogs::TShown& shown = Boxes().Shown().back();
            QVERIFY2(detail.match(shown.Detail).hasMatch(), qPrintable(shown.Detail));
            QCOMPARE(Cores(), CoreList(Dump()));
            QCOMPARE(Progress().last(), QString("Cores Added To List"));
        }
        QVERIFY(QFile::remove(folder));
        Boxes().ExpectQuestion(QRegularExpression("The unit's memory has not been downloaded since "
                                                  "the download at \\d\\d:\\d\\d could not be "
                                                  "saved\\.\nClear it anyway\\?"),
                               false);
        Boxes().ExpectMessage(TBoxIcon::Information, "Memory not cleared");
        Trigger("ActionClearMem");
        QCOMPARE(Boxes().Shown().back().Kind, TScriptedDialogs::TKind::Message);
        QCOMPARE(Boxes().Shown().at(Boxes().Shown().size() - 2).Default, TDefaultButton::No);
        FinishUnit("HFFFH");
    }

    // A disk that fills part way through a download (the file size limit):
    // the download goes on, its file keeps what the disk took under a name
    // that says incomplete, one box tells what is missing, nothing says
    // "saved", and Clear Memory warns with No as its default.
    void fullDiskLeavesTheMemoryUnsaved()
    {
        QByteArray dump = "\r\n";
        for (int core = 0; dump.size() < 30000; ++core)
            dump += CoreText("FULL-" + QByteArray::number(core), 1704103200 + core * 600, 100);
        dump += "End of memory!\r\n";
        // The prompt after the end line is no part of the download.
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump + ">");
        m_unit->Expect("H").Answer(Identity);
        m_unit->Start();
        Connected();

        constexpr rlim_t diskRoom = 4096;
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit full{diskRoom, limit.rlim_max};
        // A write past the limit then fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        Boxes().ExpectMessage(TBoxIcon::Error, "The download was not saved whole.");
        Trigger("ActionCollect");
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);

        const TScriptedDialogs::TShown& box = Boxes().Shown().back();
        const QStringList saved = SavedDownloads(m_data.path());
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.front().endsWith("#ECM03117 incomplete.ecmdump"), qPrintable(saved.front()));
        QCOMPARE(ReadBytes(saved.front()), dump.left(diskRoom));
        QVERIFY2(box.Detail.contains(QStringLiteral("%1 of its %2 bytes are missing from \"%3\"")
                                         .arg(dump.size() - qsizetype(diskRoom))
                                         .arg(dump.size())
                                         .arg(saved.front())),
                 qPrintable(box.Detail));
        QVERIFY2(box.Detail.contains("File too large"), qPrintable(box.Detail));
        QCOMPARE(Progress().filter("saved to"), QStringList());
        // The unit's memory was read whole: its cores are shown.
        QCOMPARE(Cores(), CoreList(dump));

        Boxes().ExpectQuestion(QRegularExpression("The unit's memory has not been downloaded since "
                                                  "the download at \\d\\d:\\d\\d could not be "
                                                  "saved\\.\nClear it anyway\\?"),
                               false);
        Boxes().ExpectMessage(TBoxIcon::Information, "Memory not cleared");
        Trigger("ActionClearMem");
        QCOMPARE(Boxes().Shown().at(Boxes().Shown().size() - 2).Default, TDefaultButton::No);
        FinishUnit("HFH");
    }

    void stalledRecentListAtTheStartNeverHoldsTheWindow() { StalledRecentList(true); }
    void recentListStalledAfterTheStartNeverHoldsTheWindow() { StalledRecentList(false); }

    // The question says what was not downloaded, with No as its default,
    // until a complete download was saved or the memory cleared.
    void clearMemoryQuestionKnowsWhatWasSaved()
    {
        // Each Clear Memory first asks the unit which it is ('H').
        m_unit->Expect("H").Answer(Identity).Expect("H").Answer(Identity);
        m_unit->Expect("F").Answer(FirstLines(Dump(), 20)).Expect("H").Answer(Identity);
        m_unit->Expect("F").Answer(Dump()).Expect("H").Answer(Identity);
        m_unit->Expect("H").Answer(Identity);
        m_unit->Expect("*").Answer("*\r\n[202]").Expect("C").Answer("\r\n[201]").Expect("Y");
        m_unit->Answer("\r\nMemory cleared\r\n>").Expect("H").Answer(Identity);
        m_unit->Start();
        Connected();
        const QString since = "The unit's memory has not been downloaded since ";
        const QString anyway = "\\.\nClear it anyway\\?";
        const auto ask = [&](const std::optional<QString>& warning, bool yes) {
            if (warning)
                Boxes().ExpectQuestion(QRegularExpression(since + *warning + anyway), yes);
            else
                Boxes().ExpectQuestion(PlainClearQuestion, yes);
            Boxes().ExpectMessage(TBoxIcon::Information,
                                  yes ? "Memory cleared" : "Memory not cleared");
            Trigger("ActionClearMem");
            const auto& shown = Boxes().Shown();
            QCOMPARE(shown.at(shown.size() - 2).Kind, TScriptedDialogs::TKind::Question);
            QCOMPARE(shown.at(shown.size() - 2).Default,
                     warning ? TDefaultButton::No : TDefaultButton::Yes);
        };
        ask("it was connected at \\d\\d:\\d\\d", false);

        Boxes().ExpectMessage(TBoxIcon::Error,
                              QRegularExpression("Could not collect ECM Data\\. The unit stopped "
                                                 "sending before the end of its memory.*"));
        Trigger("ActionCollect");
        ask("the download at \\d\\d:\\d\\d was cut short", false);

        Trigger("ActionCollect");
        QCOMPARE(Cores().size(), 3);
        ask(std::nullopt, false);

        Boxes().ExpectDialog("FormSetup", [](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("DataNameEdit")->setText("CORE-1");
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        // Closed before it begins: a survey may still have been run on the unit.
        Boxes().ExpectDialog("SurveyForm", [](QDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtnOk"), Qt::LeftButton);
        });
        Trigger("ActionStart");
        ask("the survey at \\d\\d:\\d\\d", true);
        // Nothing is left to lose once the unit cleared its memory.
        ask(std::nullopt, false);
        FinishUnit("HHFHFHH*CYH");
    }

    // Clear Memory asks the unit on the line which it is, and clears without
    // a warning only the unit whose complete download was saved; a cable
    // moved to another unit on the same port is caught, by Collect Data too.
    void clearMemoryKnowsTheUnitOnTheLine()
    {
        const QByteArray other = OtherUnits(Dump());
        m_unit->Expect("H").Answer(Identity);
        // The cable was moved to unit ECM03118 before the download.
        m_unit->Expect("F").Answer(other);
        m_unit->Expect("H").Answer(OtherIdentity);
        m_unit->Expect("*").Answer("\r\n[202]").Expect("C").Answer("\r\n[201]").Expect("Y");
        m_unit->Answer("\r\nMemory cleared\r\n>");
        // Back to ECM03117, whose memory nobody downloaded.
        m_unit->Expect("H").Answer(Identity);
        // Something that is no unit.
        m_unit->Expect("H").Answer("\r\nno unit here\r\n>");
        m_unit->Start();
        Connected();

        Trigger("ActionCollect");
        const QStringList saved = SavedDownloads(m_data.path());
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.front().endsWith("#ECM03118.ecmdump"), qPrintable(saved.front()));
        QCOMPARE(ReadBytes(saved.front()), other);
        QCOMPARE(Progress().last(), "Download saved to " + saved.front());

        // What was saved is what is on the line: the plain question.
        Boxes().ExpectQuestion(PlainClearQuestion, true);
        Boxes().ExpectMessage(TBoxIcon::Information, "Memory cleared");
        Trigger("ActionClearMem");
        QCOMPARE(Boxes().Shown().at(Boxes().Shown().size() - 2).Default, TDefaultButton::Yes);
        QCOMPARE(Control<QLabel>("StatusPanel0")->text(), QString("ECM03118"));

        Boxes().ExpectQuestion(QRegularExpression("The unit's memory has not been downloaded "
                                                  "since ECM03117 took the place of ECM03118 at "
                                                  "\\d\\d:\\d\\d\\.\nClear it anyway\\?"),
                               false);
        Boxes().ExpectMessage(TBoxIcon::Information, "Memory not cleared");
        Trigger("ActionClearMem");
        QCOMPARE(Boxes().Shown().at(Boxes().Shown().size() - 2).Default, TDefaultButton::No);
        QCOMPARE(Control<QLabel>("StatusPanel0")->text(), QString("ECM03117"));

        Boxes().ExpectMessage(TBoxIcon::Error,
                              "Memory not cleared: the unit did not identify itself.");
        Trigger("ActionClearMem");
        QVERIFY(Boxes().Shown().back().Detail.contains("Check that the unit is on"));
        FinishUnit("HFH*CYHH");
    }

    // Opening a download runs aside: its progress shows where the cores
    // will be, Cancel and Esc stop it, and a file larger than a unit's
    // memory is refused before it is read.
    void openingShowsProgressAndCanBeCancelled()
    {
        const QString good = m_data.path() + "/good.ecmdump";
        QVERIFY(WriteBytes(good, Dump()));
        Open(QString());
        m_window->OpenDownload(good);
        const QStringList cores = Cores();
        const QString title = m_window->windowTitle();

        const QString large = m_data.path() + "/large.ecmdump";
        const QByteArray dump = LargeDump(250);
        QVERIFY(dump.size() > (6 << 20) && dump.size() < (8 << 20));
        QVERIFY(WriteBytes(large, dump));
        auto* button = Control<QPushButton>("CancelDownloadButton");
        const std::vector<std::pair<const char*, std::function<void()>>> ways{
            {"button", [button] { QTest::mouseClick(button, Qt::LeftButton); }},
            {"Esc", [this] { QTest::keyClick(m_window.get(), Qt::Key_Escape); }},
        };
        for (const auto& [way, cancel] : ways) {
            QString shown;
            bool cancelled = false;
            QTimer poll;
            poll.setInterval(5);
            connect(&poll, &QTimer::timeout, [&] {
                if (cancelled || !button->isVisible() || !CoresTitle().startsWith("Opening: "))
                    return;
                shown = button->text() + " / " + CoresTitle();
                cancelled = true;
                cancel();
            });
            poll.start();
            m_window->OpenDownload(large);
            poll.stop();
            QVERIFY2(cancelled, way);
            QVERIFY2(
                QRegularExpression("^Cancel Opening / Opening: \\d+%$").match(shown).hasMatch(),
                qPrintable(shown));
            QCOMPARE(Progress().last(),
                     QString("Opening cancelled. The cores shown are unchanged."));
            QCOMPARE(Cores(), cores);
            QCOMPARE(m_window->windowTitle(), title);
            QCOMPARE(CoresTitle(), QString("Cores of good"));
            QVERIFY(!button->isVisible());
        }
        // Not cancelled, it opens.
        m_window->OpenDownload(large);
        QCOMPARE(Cores().size(), 250);

        const QString over = m_data.path() + "/over.ecmdump";
        QVERIFY(WriteBytes(over, LargeDump(400)));
        QVERIFY(QFileInfo(over).size() > (8 << 20));
        Boxes().ExpectMessage(TBoxIcon::Error, "Could not open the download.");
        const TClock::time_point start = TClock::now();
        m_window->OpenDownload(over);
        const auto took = std::chrono::duration_cast<TMs>(TClock::now() - start);
        QCOMPARE(Boxes().Shown().back().Detail,
                 "\"" + over +
                     "\" is not an ECM download: it is larger than 8 MB, more than a unit's "
                     "memory holds.");
        // Refused from its size, not read: a read takes several times this.
        QVERIFY2(took < TMs(2000), qPrintable(QString::number(took.count())));
        QCOMPARE(Cores().size(), 250);
    }

    // New cores, from a file or from the unit, never leave the old core in
    // the plot, even where a new core has the old one's key.
    void newCoresLeaveNoOldCoreInThePlot()
    {
        const QString first = m_data.path() + "/first.ecmdump";
        const QString second = m_data.path() + "/second.ecmdump";
        QVERIFY(WriteBytes(first, Dump()));
        QVERIFY(WriteBytes(second, QByteArray(Dump()).replace("CORE-", "OTHER-")));
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        m_unit->Start();
        Open(m_unit->PortPath());
        auto* plot = Control<TCorePlot>("CorePlot");
        const std::vector<std::pair<const char*, std::function<void()>>> loads{
            {"open", [&] { m_window->OpenDownload(second); }},
            {"collect",
             [&] {
                 Trigger("ActionConnect");
                 Trigger("ActionCollect");
             }},
        };
        for (const auto& [load, make] : loads) {
            m_window->OpenDownload(first);
            SelectCore(1);
            QVERIFY2(plot->Content().Primary.has_value(), load);
            QCOMPARE(plot->Content().Series().size(), size_t(1));
            make();
            QCOMPARE(Cores().size(), 3);
            QVERIFY2(!plot->Content().Primary.has_value(), load);
            QVERIFY2(plot->Content().Series().empty(), load);
            QCOMPARE(Points(), QStringList());
        }
        FinishUnit("HF");
    }

    // The title keeps the file shown through a Connect; the port label names
    // the port that is open, not one chosen since.
    void titleAndPortLabelTellTheTruth()
    {
        const QString part = m_data.path() + "/part.ecmdump";
        QVERIFY(WriteBytes(part, FirstLines(Dump(), 20)));
        m_unit->Expect("H").Answer(Identity);
        m_unit->Start();
        Open(m_unit->PortPath());
        m_window->OpenDownload(part);
        const QString title = "ECM Control software - part.ecmdump (incomplete)";
        QCOMPARE(m_window->windowTitle(), title);
        Trigger("ActionConnect");
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), "Connected on " + m_unit->PortPath());
        QCOMPARE(m_window->windowTitle(), title);
        // Another port for this run, not connected yet: the unit's port is
        // still the one open.
        m_window->UseRunPort(m_data.path() + "/no-such-port", "another unit");
        QCOMPARE(Control<QLabel>("LabelComPort")->text(), "Connected on " + m_unit->PortPath());
        QCOMPARE(m_window->windowTitle(), title + " - another unit");
        FinishUnit("H");
    }

    // Cancel and Esc act at once, also while the unit is silent; the wait
    // for the rest of the memory says so and can be stopped too.
    void cancelActsAtOnceAndTheWaitCanBeStopped()
    {
        const QByteArray first = FirstLines(Dump(), 20);
        const QByteArray rest = SlowDump();
        m_unit->SetPacing(true);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(first).Delay(TMs(1500));
        m_unit->Answer(rest);
        m_unit->Start();
        Connected();
        auto* button = Control<QPushButton>("CancelDownloadButton");
        const qint64 beforeRest = Identity.size() + first.size();

        // Esc 300 ms into the silence after the first lines, timed from the
        // unit's side: a window that processes no events meanwhile presses
        // it late, and that counts.
        std::atomic<TClock::rep> silentSince{0};
        std::thread watch([&] {
            const TClock::time_point give = TClock::now() + TMs(20000);
            while (m_unit->Sent() < beforeRest && TClock::now() < give)
                std::this_thread::sleep_for(TMs(1));
            silentSince = TClock::now().time_since_epoch().count();
        });
        const auto due = [&] {
            return TClock::time_point(TClock::duration(silentSince.load())) + TMs(300);
        };
        bool pressed = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            if (pressed || silentSince.load() == 0 || TClock::now() < due())
                return;
            pressed = true;
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        });
        poll.start();
        Boxes().ExpectMessage(TBoxIcon::Information, QRegularExpression(Cancelled));
        Trigger("ActionCollect");
        const TClock::time_point ended = TClock::now();
        poll.stop();
        watch.join();
        QVERIFY(pressed);
        const auto collectTook = std::chrono::duration_cast<TMs>(ended - due());
        // Before the unit said anything more: it was silent for 1.5 s.
        QCOMPARE(m_unit->Sent(), beforeRest);
        QVERIFY2(collectTook < TMs(1000), qPrintable(QString::number(collectTook.count())));

        // The next command waits while the rest comes; Esc stops the wait.
        QVERIFY(QTest::qWaitFor([&] { return m_unit->Sent() > beforeRest + 200; }, 10000));
        QString offered;
        TClock::time_point stopAt;
        QTimer waitPoll;
        waitPoll.setInterval(10);
        connect(&waitPoll, &QTimer::timeout, [&] {
            if (stopAt != TClock::time_point() || !button->isVisible())
                return;
            offered = button->text() + " / " + Progress().last();
            stopAt = TClock::now();
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        });
        waitPoll.start();
        Trigger("ActionCheckBat");
        const auto waitTook = std::chrono::duration_cast<TMs>(TClock::now() - stopAt);
        waitPoll.stop();
        QCOMPARE(offered,
                 QString("Stop Waiting / Waiting for the unit to finish sending its memory\u2026"));
        QCOMPARE(Progress().last(),
                 QString("Stopped waiting for the unit; the command was not run"));
        QVERIFY2(waitTook < TMs(1000), qPrintable(QString::number(waitTook.count())));
        // Stopped while the unit was still sending.
        QVERIFY(m_unit->Sent() < beforeRest + rest.size());
        QVERIFY(!button->isVisible());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // Nothing was asked of the unit while it sent the rest.
        QVERIFY(QTest::qWaitFor([&] { return m_unit->Sent() == beforeRest + rest.size(); }, 20000));
        FinishUnit("HF");
    }

    // Cancel and Esc stop a download: the file stays, incomplete, the cores
    // shown stay, and the next command waits for the rest of the memory to
    // pass before it asks the unit anything.
    void cancelKeepsTheFileAndTheNextCommandWaits()
    {
        const QByteArray slow = SlowDump();
        m_unit->SetPacing(true);
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(Dump());
        for (int i = 0; i < 2; ++i)
            m_unit->Expect("F").Answer(slow).Expect("A").Answer(BatteryReply);
        m_unit->Start();
        Connected();
        Trigger("ActionCollect");
        const QStringList cores = Cores();
        QCOMPARE(cores.size(), 3);
        SelectCore(1);
        const QStringList points = Points();

        const std::vector<std::pair<const char*, std::function<void()>>> ways{
            {"button",
             [this] {
                 QTest::mouseClick(Control<QPushButton>("CancelDownloadButton"), Qt::LeftButton);
             }},
            {"Esc",
             [this] {
                 QWidget* focus = QApplication::focusWidget();
                 QTest::keyClick(focus ? focus : m_window.get(), Qt::Key_Escape);
             }},
        };
        for (const auto& [way, cancel] : ways) {
            CollectAndCancel(cancel);
            QCOMPARE(Cores(), cores);
            QCOMPARE(Control<TListBox>("CoresListBox")->currentRow(), 1);
            QCOMPARE(Points(), points);
            QCOMPARE(CoresTitle(), QString("Cores"));
            const QStringList incomplete =
                QDir(m_data.path() + "/Downloads").entryList({"* incomplete.ecmdump"});
            QVERIFY2(!incomplete.isEmpty(), way);
            const QByteArray kept = ReadBytes(m_data.path() + "/Downloads/" + incomplete.last());
            QVERIFY2(kept.size() > 500 && kept.size() < slow.size(), way);
            QVERIFY2(slow.startsWith(kept), way);
            QCOMPARE(Progress().at(Progress().size() - 2), "Incomplete download saved to " +
                                                               m_data.path() + "/Downloads/" +
                                                               incomplete.last());

            Control<QLabel>("LabelBatV")->setText("N/A");
            Trigger("ActionCheckBat");
            QVERIFY2(Progress().contains("Waiting for the unit to finish sending its memory\u2026"),
                     way);
            QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
            QCOMPARE(Control<QLabel>("LabelTemp")->text(), QString("12.1 "));
        }
        FinishUnit("HFFAFA");
    }
};

int main(int argc, char** argv)
{
    RunAsOrdinaryUser();
    TUiTestEnvironment environment;
    // The runtime folder must belong to the user the test runs as.
    const QString runtime = environment.Root() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    TECMApplication app(argc, argv);
    TDownloadsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DownloadsTest.moc"

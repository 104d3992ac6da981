// Times the main window against a fake unit.
//
//   bench_ui            streams a 100,000-point memory as fast as the
//                       pseudo-terminal allows: the longest stretch without
//                       event processing during Collect Data, and the time from
//                       clicking a core of 10,000 points to its lines being in
//                       the points list.
//   bench_ui --paced [seconds] [--runs n] [--no-save]
//                       Collect Data at the unit's line rate (19200 baud, about
//                       1,920 bytes a second): the CPU time the program spends
//                       per second of download over that many seconds (60 by
//                       default), the window's thread shown apart. The fake
//                       unit's own thread is left out. The download is kept on
//                       disk as usual; with --no-save the data folder is a file,
//                       so nothing is written, for the difference. With --runs,
//                       that many runs one after another, each a process of its
//                       own, and their median.
//   bench_ui --start [rounds]
//                       The program started as main() starts it, side by side:
//                       from starting the process to the window painted (a
//                       plain start), and to the cores of a saved day (1 MB)
//                       named on its command line painted; median of that many
//                       rounds of each (10 by default), with where the time went.
//   bench_ui --open [rounds]
//                       Opens a saved day's download (1 MB, 35,000 lines, 40
//                       cores) through the window, from the call to its cores
//                       listed and painted: median, fastest and slowest of that
//                       many rounds (20 by default). The file is read on a
//                       worker while the window waits in its event loop.
//   bench_ui --esc [rounds]
//                       Esc during a paced Collect Data, while the unit sends
//                       and while it is silent: the time from the key to the
//                       window idle again, that many rounds of each (5).
#include "DumpText.h"
#include "FakeUnit.h"
#include "app/OpenDownloads.h"
#include "common/GapSampler.h"
#include "common/ThreadCpu.h"

#include "model/ECMData.h"
#include "settings/Settings.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/Application.h"
#include "ui/main/fMain.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Cores = 4;
constexpr int PointsPerCore = 25000;

QByteArray CoreText(int index, int points)
{
    return UnitCoreText("BENCH-" + QByteArray::number(index), 1704103200 + index * 3600, points,
                        0.001);
}

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

const char* const SamplerName = "cpu-sampler";

// Answers every box at once, as its harmless choice: a benchmark has nobody
// to click.
class TNoBoxes : public TDialogs
{
public:
    void Message(QWidget*, TBoxIcon, const QString&, const QString&) override {}
    void MessageWithDetail(QWidget*, TBoxIcon, const QString&, const QString&,
                           const QString&) override
    {
    }
    bool MessageWithOffer(QWidget*, TBoxIcon, const QString&, const QString&, const QString&,
                          const QString&) override
    {
        return false;
    }
    using TDialogs::Question;
    bool Question(QWidget*, const QString&, const QString&, TDefaultButton) override
    {
        return false;
    }
    std::optional<QString> PickFolder(QWidget*) override { return std::nullopt; }
    std::optional<QString> OpenFile(QWidget*, const QString&, const QString&,
                                    const QString&) override
    {
        return std::nullopt;
    }
    int Exec(QDialog&) override { return 0; }
    std::optional<QString> PickSaveFile(QWidget*, const QString&, const QString&,
                                        const QStringList&) override
    {
        return std::nullopt;
    }
};

// The window on a fake unit whose port the settings name.
struct TBench
{
    QTemporaryDir Home;
    TFakeUnit Unit;
    std::unique_ptr<TFormECMMain> Window;
    // A data folder that is a file: downloads are not kept on disk.
    bool NoSave = false;

    bool Open()
    {
        QDir().mkpath(DefaultSettingsFolder());
        {
            TSettings settings;
            settings.SetComPort(Unit.PortPath());
            QString dataDir = Home.path() + "/export";
            if (NoSave) {
                dataDir = Home.path() + "/not-a-folder";
                QFile file(dataDir);
                if (!file.open(QIODevice::WriteOnly))
                    return false;
            }
            settings.SetDataDir(dataDir);
        }
        Window = std::make_unique<TFormECMMain>();
        Window->show();
        if (!QTest::qWaitForWindowExposed(Window.get()))
            return false;
        Window->findChild<QAction*>("ActionConnect")->trigger();
        return Window->findChild<QAction*>("ActionCollect")->isEnabled();
    }
};

const QByteArray Identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";

int Paced(int seconds, bool noSave)
{
    constexpr double LineRate = 1920.0;
    // Long enough that the download is still running when the measurement ends.
    const qint64 wanted = qint64((seconds + 4) * LineRate);
    QByteArray dump = "\r\n";
    int core = 0;
    while (dump.size() < wanted) {
        dump += CoreText(core, 250);
        ++core;
    }
    dump += "End of memory!\r\n>";

    TBench bench;
    bench.NoSave = noSave;
    bench.Unit.SetPacing(true);
    bench.Unit.Expect("H").Answer(Identity).Expect("F").Answer(dump);
    bench.Unit.Start();
    if (!bench.Open())
        return 1;

    const qint64 before = bench.Unit.Sent();
    std::map<int, TThreadCpu> first;
    std::map<int, TThreadCpu> last;
    double measured = 0;
    std::atomic<bool> sampled{false};
    std::thread sampler([&] {
        pthread_setname_np(pthread_self(), SamplerName);
        // Measure once the download is under way.
        while (bench.Unit.Sent() < before + 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const TClock::time_point start = TClock::now();
        first = ThreadTimes();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        last = ThreadTimes();
        measured = std::chrono::duration<double>(TClock::now() - start).count();
        sampled = true;
    });
    // Every event-processing pass runs this timer when it is due; it costs
    // nothing while the window waits for bytes.
    std::vector<TClock::time_point> passes;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { passes.push_back(TClock::now()); });
    probe.start();
    passes.push_back(TClock::now());
    bench.Window->findChild<QAction*>("ActionCollect")->trigger();
    passes.push_back(TClock::now());
    probe.stop();
    sampler.join();
    const int cores = bench.Window->findChild<TListBox*>("CoresListBox")->count();
    if (!sampled || cores != core)
        return 2;
    TClock::duration longest{};
    for (size_t i = 1; i < passes.size(); ++i)
        longest = std::max(longest, passes[i] - passes[i - 1]);

    std::printf("Paced Collect Data (%.0f bytes/s, %s, %s): %.1f s measured of a %.1f kB memory\n",
                LineRate, qPrintable(QGuiApplication::platformName()),
                noSave ? "not saved" : "saved as it arrives", measured, dump.size() / 1e3);
    PrintCpuShares(first, last, measured, {TFakeUnit::ThreadName, SamplerName},
                   "window's thread (the download runs on it)");
    std::printf("Longest time without processing events: %.1f ms over the whole download "
                "(%.1f s, %zu event passes)\n",
                Ms(longest), std::chrono::duration<double>(passes.back() - passes.front()).count(),
                passes.size() - 2);
    bench.Unit.Finish();
    bench.Window->close();
    return 0;
}

// Paced runs in processes of their own (a window per process): each run's
// figures, then the median of the whole program's share.
int PacedRuns(int runs, const QStringList& arguments)
{
    std::vector<double> shares;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 2;
        const QByteArray output = child.readAllStandardOutput();
        std::printf("Run %d:\n%s", run + 1, output.constData());
        const QByteArray key = "CPU of the whole program: ";
        const qsizetype at = output.indexOf(key);
        if (at < 0)
            return 3;
        shares.push_back(output.mid(at + key.size()).split(' ').front().toDouble());
    }
    std::sort(shares.begin(), shares.end());
    std::printf("CPU of the whole program over %d runs: median %.2f %% of one core, lowest %.2f "
                "%%, highest %.2f %% (target < 1 %%)\n",
                runs, shares[shares.size() / 2], shares.front(), shares.back());
    return 0;
}

// The store benchmark's day: 40 cores of 868 points, 35,000 lines.
QByteArray SavedDay()
{
    QByteArray dump = "\r\n";
    for (int core = 0; core < 40; ++core)
        dump +=
            UnitCoreText("33R" + QByteArray::number(core), 1700000000 + core * 3600, 868, 0.001);
    dump += "End of memory!\r\n>";
    return dump;
}

TClock::time_point MainEntered;

qint64 Ns(TClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Notes the end of the first paint of a widget that passes a test.
class TPaintWatch : public QObject
{
public:
    TPaintWatch(QWidget* widget, std::function<bool()> ready, std::function<void()> painted)
        : m_ready(std::move(ready)), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_ready()) {
            m_seen = true;
            // Right after this paint has been done.
            QTimer::singleShot(0, m_painted);
        }
        return false;
    }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_painted;
    bool m_seen = false;
};

// The child of --start: what main() does, then the steady clock's readings
// (shared by all processes) on standard output.
int StartChild(const QString& file)
{
    const QStringList files = file.isEmpty() ? QStringList() : QStringList{file};
    std::unique_ptr<TDownloadOpening> first = StartOpeningDownloads(files);
    TFormECMMain form;
    form.show();
    TClock::time_point windowPainted{};
    TPaintWatch windowWatch(
        &form, [] { return true; }, [&] { windowPainted = TClock::now(); });
    auto* cores = form.findChild<TListBox*>("CoresListBox");
    TPaintWatch coresWatch(
        cores->viewport(), [&] { return file.isEmpty() || cores->count() > 0; },
        [&] {
            std::printf("main %lld\nwindow %lld\ncores %lld\n", Ns(MainEntered),
                        Ns(windowPainted == TClock::time_point{} ? TClock::now() : windowPainted),
                        Ns(TClock::now()));
            std::fflush(stdout);
            TECMApplication::exit(0);
        });
    OpenDownloadFiles(form, files, std::move(first));
    return TECMApplication::exec();
}

int Started(int rounds)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/day.ecmdump";
    {
        const QByteArray dump = SavedDay();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(dump) != dump.size())
            return 1;
    }
    // Per kind: process start to main(), main() to the window painted, the
    // window painted to the cores painted, and the whole.
    std::map<QString, std::vector<std::array<double, 4>>> times;
    for (int round = 0; round <= rounds; ++round) {
        for (const QString& file : {QString(), path}) {
            QProcess child;
            QStringList arguments{"--start-child"};
            if (!file.isEmpty())
                arguments.append(file);
            const TClock::time_point start = TClock::now();
            child.start(QCoreApplication::applicationFilePath(), arguments);
            if (!child.waitForFinished(60000) || child.exitCode() != 0)
                return 2;
            std::map<QByteArray, double> at;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2)
                    at[parts[0]] = (parts[1].toLongLong() - Ns(start)) / 1e6;
            }
            if (at.size() != 3)
                return 3;
            // The first round warms the disk cache.
            if (round > 0)
                times[file.isEmpty() ? "plain" : "file"].push_back(
                    {at["main"], at["window"] - at["main"], at["cores"] - at["window"],
                     at["cores"]});
        }
    }
    const auto median = [&times](const QString& kind, int part) {
        std::vector<double> values;
        for (const auto& t : times[kind])
            values.push_back(t[size_t(part)]);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("Start to the window painted (plain) and to the cores of a saved day (1 MB, 40 "
                "cores) painted (ecm FILE), %d rounds each, alternating; medians in ms:\n",
                rounds);
    std::printf("               to main()  to window  window to cores  whole\n");
    for (const QString kind : {"plain", "file"})
        std::printf("  %-10s %11.1f %10.1f %16.1f %6.1f\n", qPrintable(kind), median(kind, 0),
                    median(kind, 1), median(kind, 2), median(kind, 3));
    std::printf("ecm FILE takes %.1f ms more than a plain start (target < 100 ms)\n",
                median("file", 3) - median("plain", 3));
    return 0;
}

int OpenSaved(int rounds)
{
    const QByteArray dump = SavedDay();
    TBench bench;
    const QString path = bench.Home.path() + "/day.ecmdump";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(dump) != dump.size())
            return 1;
    }
    bench.Unit.Expect("H").Answer(Identity);
    bench.Unit.Start();
    if (!bench.Open())
        return 1;
    TFormECMMain& window = *bench.Window;
    auto* cores = window.findChild<TListBox*>("CoresListBox");
    std::vector<double> times;
    for (int round = 0; round <= rounds; ++round) {
        // An empty list between rounds, so every round fills it anew.
        cores->clear();
        cores->repaint();
        const TClock::time_point start = TClock::now();
        window.OpenDownload(path);
        if (cores->count() != 40)
            return 2;
        cores->repaint();
        const double took = Ms(TClock::now() - start);
        // The first round warms the caches.
        if (round > 0)
            times.push_back(took);
    }
    std::sort(times.begin(), times.end());
    std::printf("Open a saved download (%.2f MB, 35,000 lines, 40 cores) to its cores listed and "
                "painted, %d rounds: median %.1f ms, fastest %.1f ms, slowest %.1f ms (target < "
                "50 ms)\n",
                dump.size() / double(1 << 20), rounds, times[times.size() / 2], times.front(),
                times.back());
    bench.Unit.Finish();
    window.close();
    return 0;
}

// The points list alone, filled and painted, side by side with the list it
// replaced: every line made and added up front (a list widget) against lines
// made as they come into view.
void PointsListSideBySide(const QByteArray& dump, const TPointsList& shown)
{
    QStringList text = QString::fromLatin1(dump).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    text.removeIf([](const QString& line) { return line.contains(u'!') || line.contains(u'>'); });
    TECMData data;
    data.LoadDump(text);
    TListBox former;
    TPointsList lazy;
    for (QListView* list : {static_cast<QListView*>(&former), static_cast<QListView*>(&lazy)}) {
        list->setFont(shown.font());
        list->setUniformItemSizes(true);
        list->resize(shown.size());
        list->show();
    }
    std::vector<double> formerTimes;
    std::vector<double> lazyTimes;
    for (int round = 0; round < 5; ++round) {
        for (int index = 0; index < int(data.CoreCount()); ++index) {
            std::map<int32_t, int32_t> keys;
            QStringList names;
            data.FillCoreList(names, keys);
            const int32_t key = keys.at(index);
            TClock::time_point start = TClock::now();
            QStringList lines;
            data.GetSummary(key, lines, true);
            former.SetLines(lines);
            former.repaint();
            formerTimes.push_back(Ms(TClock::now() - start));

            start = TClock::now();
            const TECMCore* core = data.CoreAt(key);
            QStringList header;
            core->AddSummaryHeader(header, true, u'.');
            // As the window does it.
            struct TRowCursor
            {
                int Row;
                TECMPoints::const_iterator At;
            };
            auto cursor = std::make_shared<TRowCursor>(TRowCursor{0, core->GetPoints().begin()});
            const uint64_t generation = data.Generation();
            lazy.SetLines(header, int(core->GetPoints().size()),
                          [&data, key, generation, cursor](int row) {
                              if (data.Generation() != generation || data.CoreAt(key) == nullptr)
                                  return QString();
                              std::advance(cursor->At, row - cursor->Row);
                              cursor->Row = row;
                              return cursor->At->second.GetDisplayRow(true, u'.');
                          });
            lazy.repaint();
            lazyTimes.push_back(Ms(TClock::now() - start));
            if (former.count() != lazy.count())
                std::printf("the lists differ in length\n");
        }
    }
    std::sort(formerTimes.begin(), formerTimes.end());
    std::sort(lazyTimes.begin(), lazyTimes.end());
    const double formerMedian = formerTimes[formerTimes.size() / 2];
    const double lazyMedian = lazyTimes[lazyTimes.size() / 2];
    std::printf("Points list alone, a core of %d points filled and painted, %zu rounds each, "
                "side by side:\n  every line up front (list widget): median %.1f ms, worst %.1f "
                "ms\n  lines made in view (points list): median %.2f ms, worst %.2f ms (%.0fx "
                "faster)\n",
                PointsPerCore, lazyTimes.size(), formerMedian, formerTimes.back(), lazyMedian,
                lazyTimes.back(), formerMedian / lazyMedian);
}

// Esc during a paced download, once while the unit streams and once while it
// is silent between lines: the time from the key to the window idle again
// (the command over, its box answered, the commands enabled).
int EscToIdle(int rounds)
{
    constexpr int PartCores = 3;
    QByteArray part;
    for (int core = 0; core < PartCores; ++core)
        part += CoreText(core, 60);
    QByteArray rest;
    for (int core = PartCores; core < PartCores + 3; ++core)
        rest += CoreText(core, 60);
    rest += "End of memory!\r\n>";
    TBench bench;
    bench.Unit.SetPacing(true);
    bench.Unit.Expect("H").Answer(Identity);
    for (int round = 0; round < 2 * rounds; ++round) {
        bench.Unit.Expect("F").Answer("\r\n" + part);
        // Every other round the unit pauses where Esc comes.
        if (round % 2 == 1)
            bench.Unit.Delay(std::chrono::milliseconds(2500));
        bench.Unit.Answer(rest);
    }
    bench.Unit.Start();
    if (!bench.Open())
        return 1;
    QAction* collect = bench.Window->findChild<QAction*>("ActionCollect");
    std::vector<double> streaming;
    std::vector<double> silent;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool pause = round % 2 == 1;
        const qint64 start = bench.Unit.Sent();
        // Pressed a third into the part, or 300 ms into the pause after it.
        const qint64 at = start + (pause ? part.size() + 2 : part.size() / 3);
        TClock::time_point pressed;
        QTimer press;
        press.setInterval(2);
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (pressed != TClock::time_point() || bench.Unit.Sent() < at)
                return;
            if (pause)
                QTest::qWait(300);
            pressed = TClock::now();
            QTest::keyClick(bench.Window.get(), Qt::Key_Escape);
        });
        press.start();
        collect->trigger();
        const TClock::time_point idle = TClock::now();
        press.stop();
        if (pressed == TClock::time_point() || !collect->isEnabled())
            return 2;
        (pause ? silent : streaming).push_back(Ms(idle - pressed));
        // The rest of the memory passes before the next round.
        const qint64 end = start + 2 + part.size() + rest.size();
        while (bench.Unit.Sent() < end)
            QTest::qWait(20);
        QTest::qWait(600);
    }
    for (auto* times : {&streaming, &silent})
        std::sort(times->begin(), times->end());
    std::printf("Esc during a download to the window idle, %d rounds each: while the unit sends "
                "median %.1f ms (slowest %.1f ms); while it is silent median %.1f ms (slowest "
                "%.1f ms) (target < 100 ms)\n",
                rounds, streaming[streaming.size() / 2], streaming.back(),
                silent[silent.size() / 2], silent.back());
    bench.Unit.Finish();
    bench.Window->close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    MainEntered = TClock::now();
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TECMApplication app(argc, argv);
    InstallDialogs(std::make_unique<TNoBoxes>());
    const QStringList arguments = TECMApplication::arguments();
    if (arguments.contains("--start-child"))
        return StartChild(arguments.value(arguments.indexOf("--start-child") + 1));
    const auto count = [&arguments](const char* option, int otherwise) {
        const qsizetype at = arguments.indexOf(option);
        const int given = at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : 0;
        return given > 0 ? given : otherwise;
    };
    if (arguments.contains("--paced") && arguments.contains("--runs")) {
        QStringList run{"--paced", QString::number(count("--paced", 60))};
        if (arguments.contains("--no-save"))
            run.append("--no-save");
        return PacedRuns(count("--runs", 3), run);
    }
    if (arguments.contains("--paced"))
        return Paced(count("--paced", 60), arguments.contains("--no-save"));
    if (arguments.contains("--open"))
        return OpenSaved(count("--open", 20));
    if (arguments.contains("--start"))
        return Started(count("--start", 10));
    if (arguments.contains("--esc"))
        return EscToIdle(count("--esc", 5));

    QByteArray dump = "\r\n";
    for (int core = 0; core < Cores; ++core)
        dump += CoreText(core, PointsPerCore);
    dump += "End of memory!\r\n>";

    TBench bench;
    bench.Unit.Expect("H").Answer(Identity).Expect("F").Answer(dump);
    bench.Unit.Start();
    if (!bench.Open())
        return 1;
    TFormECMMain& window = *bench.Window;

    // Every event-processing pass runs this timer when it is due; the
    // sampler notes where the window's thread spends a long stretch without.
    auto gaps = std::make_unique<TGapSampler>();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { gaps->Pass(); });
    probe.start();
    const TClock::time_point begin = TClock::now();
    window.findChild<QAction*>("ActionCollect")->trigger();
    gaps->Pass();
    const TClock::time_point end = TClock::now();
    probe.stop();
    const std::vector<TClock::time_point>& passes = gaps->Passes();
    TClock::duration longest{};
    for (size_t i = 1; i < passes.size(); ++i)
        longest = std::max(longest, passes[i] - passes[i - 1]);

    auto* cores = window.findChild<TListBox*>("CoresListBox");
    auto* points = window.findChild<TPointsList*>("PointsListBox");
    std::printf("Collect Data: %d cores, %d points, %.1f MB in %.0f ms; %zu event passes\n",
                cores->count(), Cores * PointsPerCore, dump.size() / 1e6, Ms(end - begin),
                passes.size() - 2);
    std::printf("Longest time without processing events during Collect Data: %.1f ms (target < "
                "16 ms); the longest stretches and where the window's thread was:\n",
                Ms(longest));
    gaps->Print(5);
    gaps.reset();

    std::vector<double> clicks;
    std::vector<double> painted;
    for (int round = 0; round < 3; ++round) {
        for (int row = 0; row < cores->count(); ++row) {
            const QRect rect = cores->visualItemRect(cores->item(row));
            const TClock::time_point start = TClock::now();
            QTest::mouseClick(cores->viewport(), Qt::LeftButton, {}, rect.center());
            const TClock::time_point filled = TClock::now();
            if (points->count() < PointsPerCore)
                return 2;
            points->repaint();
            clicks.push_back(Ms(filled - start));
            painted.push_back(Ms(TClock::now() - start));
        }
    }
    std::sort(clicks.begin(), clicks.end());
    std::sort(painted.begin(), painted.end());
    std::printf("Click a core of %d points to its lines in the points list: median %.1f ms, "
                "worst %.1f ms (target < 16 ms)\n",
                PointsPerCore, clicks[clicks.size() / 2], clicks.back());
    std::printf("  ... and painted: median %.1f ms, worst %.1f ms\n", painted[painted.size() / 2],
                painted.back());
    PointsListSideBySide(dump, *points);
    bench.Unit.Finish();
    window.close();
    return 0;
}

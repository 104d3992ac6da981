// Times the main window against a fake unit that streams a 100,000-point
// memory as fast as the pseudo-terminal allows: the longest stretch without
// event processing during Collect Data, and the time from clicking a core of
// 10,000 points to its lines being in the points list.
#include "DumpText.h"
#include "FakeUnit.h"

#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/ListBox.h"
#include "ui/fMain.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Cores = 10;
constexpr int PointsPerCore = 10000;

QByteArray CoreText(int index, int points)
{
    return UnitCoreText("BENCH-" + QByteArray::number(index), 1704103200 + index * 3600, points,
                        0.001);
}

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TECMApplication app(argc, argv);

    QByteArray dump = "\r\n";
    for (int core = 0; core < Cores; ++core)
        dump += CoreText(core, PointsPerCore);
    dump += "End of memory!\r\n>";

    TFakeUnit unit;
    unit.Expect("H").Answer("\r\nECM V3.02\r\nSerial #ECM03117\r\n>").Expect("F").Answer(dump);
    unit.Start();
    QDir().mkpath(DefaultSettingsFolder());
    {
        TSettings settings;
        settings.SetComPort(unit.PortPath());
        settings.SetDataDir(home.path() + "/export");
    }
    TFormECMMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.findChild<QAction*>("ActionConnect")->trigger();

    // Every event-processing pass runs this timer when it is due.
    std::vector<TClock::time_point> passes;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { passes.push_back(TClock::now()); });
    probe.start();
    passes.push_back(TClock::now());
    window.findChild<QAction*>("ActionCollect")->trigger();
    const TClock::time_point end = TClock::now();
    passes.push_back(end);
    probe.stop();
    TClock::duration longest{};
    for (size_t i = 1; i < passes.size(); ++i)
        longest = std::max(longest, passes[i] - passes[i - 1]);

    auto* cores = window.findChild<TListBox*>("CoresListBox");
    auto* points = window.findChild<TListBox*>("PointsListBox");
    std::printf("Collect Data: %d cores, %d points, %.1f MB in %.0f ms; %zu event passes\n",
                cores->count(), Cores * PointsPerCore, dump.size() / 1e6, Ms(end - passes.front()),
                passes.size() - 2);
    std::printf("Longest time without processing events during Collect Data: %.1f ms (target < "
                "100 ms)\n",
                Ms(longest));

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
                "worst %.1f ms (target < 50 ms)\n",
                PointsPerCore, clicks[clicks.size() / 2], clicks.back());
    std::printf("  ... and painted: median %.1f ms, worst %.1f ms\n", painted[painted.size() / 2],
                painted.back());
    unit.Finish();
    window.close();
    return 0;
}

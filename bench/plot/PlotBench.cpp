// Times the core plot, run by hand (offscreen is fine):
//  1. The choice of drawing: Qt Charts with all 25,000 points of a core, Qt
//     Charts with the points reduced to the pixel columns, and the program's
//     own painter (which reduces while it draws), each for a first picture, a
//     zoom step and 40 cores at once, with the memory each adds per 100,000
//     points.
//  2. The main window against a fake unit holding a day of 40 cores of
//     25,000 points: from a click on a core to its plot painted, one zoom and
//     one pan step repainted, all 40 cores ticked and drawn, and the memory
//     the plot adds per 100,000 points shown.
#include "FakeUnit.h"

#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/main/fMain.h"
#include "ui/plot/CorePlot.h"
#include "plot/PlotReduce.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Cores = 40;
constexpr int PointsPerCore = 25000;
// Each measure is repeated this many times; with 7 values Median takes the 4th smallest.
constexpr int Rounds = 7;
// Core 0's key; CoreText spaces the cores 1200 apart.
constexpr qint64 FirstKey = 1704103200;
// One size for the chart view, the program's plot and the pictures, so the figures compare like
// with like.
const QSize ChartSize(1000, 400);

// A profile like a real core's: waves, noise and a few peaks, 1 mm apart.
std::vector<QPointF> Profile(int count, unsigned seed)
{
    // Seeding by core makes each profile differ from the others yet repeat from run to run.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 0.05);
    std::uniform_real_distribution<double> where(0, count * 0.001);
    const double peaks[3] = {where(rng), where(rng), where(rng)};
    std::vector<QPointF> points;
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const double x = i * 0.001;
        double current = 1.8 + 0.35 * std::sin(x * 40 + seed) + noise(rng);
        for (double peak : peaks)
            current += 6 * std::exp(-0.5 * std::pow((x - peak) / 0.005, 2));
        points.emplace_back(x, std::max(0.0, current));
    }
    return points;
}

QByteArray CoreText(int index, const std::vector<QPointF>& points)
{
    // Core 3 gets key FirstKey + 3600.
    const qint64 key = FirstKey + index * 1200;
    QByteArray text = "*********************************\r\n";
    text += "Name............: 34R" + QByteArray::number(10 + index) + "\r\n";
    text += "ECM Serial......: AQT8-012 (2.04)\r\n";
    text += "Date............: 24/01/01 10:00:00 (" + QByteArray::number(key) + ")\r\n";
    text += "Battery (V).....: 6.1 (629)\r\nTemperature (C).: -15.2 (77)\r\n";
    text += "Output (V)......: 2600.0 (8715564)\r\n";
    int count = 3;
    for (const QPointF& point : points) {
        // A point at depth 1.25 and value 2.0 becomes "1.250, 2.0,  0, 8714000, n", where 8714000
        // = 8700000 + 2.0 x 7000 and n counts 3, 6, 9 and so on.
        text += QByteArray::number(point.x(), 'f', 3) + ", " +
                QByteArray::number(point.y(), 'f', 1) + ",  0, " +
                QByteArray::number(8700000 + int(point.y() * 7000)) + ", " +
                QByteArray::number(count) + "\r\n";
        count += 3;
    }
    return text;
}

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double TimeMs(const std::function<void()>& step)
{
    const TClock::time_point start = TClock::now();
    step();
    return Ms(TClock::now() - start);
}

// When the plot last began to paint.
class TPaintClock : public QObject
{
public:
    // Stays at the default time point until a paint arrives, which WindowFigures uses to tell
    // whether a click painted.
    TClock::time_point Started;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Started = TClock::now();
        // Returning false lets the plot handle the paint as usual; the filter only notes the time.
        return false;
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values.
    return values[values.size() / 2];
}

double Worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

// Heap memory in use, in MB: what is allocated and not yet freed, however
// the allocator keeps freed memory.
double HeapMb()
{
    const struct mallinfo2 info = mallinfo2();
    // Blocks in use from the arenas plus those mapped separately, in MB.
    return double(info.uordblks + info.hblkhd) / (1024 * 1024);
}

QList<QPointF> Reduced(const std::vector<QPointF>& points, double xMin, double xMax, int width)
{
    // The same reduction the program's painter makes, handed to Qt Charts.
    const QRectF area(0, 0, width, ChartSize.height());
    // The area is widened by 2 pixels on every side before reduction.
    TPolylineReducer reducer(area.adjusted(-2, -2, 2, 2), 1);
    // Depth is scaled to pixels so that the reducer works in pixel columns; with 900 pixels over 0
    // to 25 the scale is 36 per unit and depth 12.5 lands at column 450.
    const double sx = width / (xMax - xMin);
    for (const QPointF& point : points)
        reducer.Add({(point.x() - xMin) * sx, point.y()});
    QList<QPointF> reduced;
    for (const QPolygonF& line : reducer.Take())
        for (const QPointF& pixel : line)
            reduced.append({xMin + pixel.x() / sx, pixel.y()});
    return reduced;
}

// Qt Charts with all points, or reduced to pixel columns.
void ChartsFigures(const std::vector<std::vector<QPointF>>& cores, bool reduce)
{
    const char* name = reduce ? "Qt Charts, reduced to pixel columns" : "Qt Charts, all points";
    QChart* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(true);
    auto* axisX = new QValueAxis;
    auto* axisY = new QValueAxis;
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    axisX->setRange(0, PointsPerCore * 0.001);
    axisY->setRange(0, 10);
    QChartView view(chart);
    view.resize(ChartSize);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return;
    // The plot area is read only after the view is shown and exposed.
    const int plotWidth = int(chart->plotArea().width());

    // One series per core is made up front; fill only replaces their contents, empty for series at
    // or past count.
    std::vector<QLineSeries*> series;
    for (size_t i = 0; i < cores.size(); ++i) {
        auto* one = new QLineSeries;
        chart->addSeries(one);
        one->attachAxis(axisX);
        one->attachAxis(axisY);
        series.push_back(one);
    }
    auto fill = [&](size_t count) {
        for (size_t i = 0; i < series.size(); ++i) {
            QList<QPointF> points;
            if (i < count) {
                points = reduce ? Reduced(cores[i], axisX->min(), axisX->max(), plotWidth)
                                : QList<QPointF>(cores[i].begin(), cores[i].end());
            }
            series[i]->replace(points);
        }
        // Events are processed and the view repainted at once, so each timed step includes its
        // drawing.
        QCoreApplication::processEvents();
        view.repaint();
    };

    std::vector<double> first;
    for (int round = 0; round < Rounds; ++round) {
        // Each round clears the series outside the timing, so every timed fill draws a first
        // picture.
        fill(0);
        first.push_back(TimeMs([&] { fill(1); }));
    }
    std::vector<double> zoom;
    for (int round = 0; round < Rounds; ++round) {
        zoom.push_back(TimeMs([&] {
            const double width = axisX->max() - axisX->min();
            // Narrows the range by a tenth on each side, e.g. 0 to 25 becomes 2.5 to 22.5; series
            // 0 still holds the core from the last fill(1).
            axisX->setRange(axisX->min() + width * 0.1, axisX->max() - width * 0.1);
            if (reduce)
                series[0]->replace(Reduced(cores[0], axisX->min(), axisX->max(), plotWidth));
            QCoreApplication::processEvents();
            view.repaint();
        }));
    }
    // The full range is restored so the 40-core rounds start unzoomed.
    axisX->setRange(0, PointsPerCore * 0.001);
    std::vector<double> all;
    for (int round = 0; round < 3; ++round) {
        fill(0);
        all.push_back(TimeMs([&] { fill(cores.size()); }));
    }
    fill(0);
    const double before = HeapMb();
    // Four cores of 25,000 points are 100,000 points, so the difference is already per 100,000
    // points.
    fill(4);
    const double added = HeapMb() - before;
    std::printf("%-38s first %6.1f ms  zoom %6.1f ms  40 cores %7.1f ms  memory %5.1f MB "
                "per 100,000 points\n",
                name, Median(first), Median(zoom), Median(all), added);
}

// The program's painter on its own, in an image of the same size.
void PainterFigures(const std::vector<std::vector<QPointF>>& cores)
{
    // The cores go through the model as dump text, so the plot draws from the same data as in the
    // program.
    TECMData data;
    QStringList lines;
    for (size_t i = 0; i < cores.size(); ++i)
        lines += QString::fromLatin1(CoreText(int(i), cores[i])).split("\r\n", Qt::SkipEmptyParts);
    data.LoadDump(lines);
    TCorePlot plot;
    plot.resize(ChartSize);
    plot.SetData(&data);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        return;
    std::vector<double> first;
    for (int round = 0; round < Rounds; ++round) {
        // The primary core is cleared outside the timing; the timed rounds cycle through cores 0
        // to 3.
        plot.SetPrimary(std::nullopt);
        plot.repaint();
        first.push_back(TimeMs([&] {
            plot.SetPrimary(int32_t(FirstKey + 1200 * (round % 4)));
            plot.repaint();
        }));
    }
    std::vector<double> zoom;
    for (int round = 0; round < Rounds; ++round) {
        const QPointF centre = plot.PlotArea().center();
        zoom.push_back(TimeMs([&] {
            // An angle delta of 120 is one wheel notch, sent at the centre of the plot area.
            QWheelEvent wheel(centre, plot.mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&plot, &wheel);
            plot.repaint();
        }));
    }
    // The zoom is reset before the 40-core rounds draw the full range.
    plot.ResetZoom();
    std::vector<int32_t> keys;
    for (int i = 0; i < Cores; ++i)
        keys.push_back(int32_t(FirstKey + 1200 * i));
    std::vector<double> all;
    for (int round = 0; round < 3; ++round) {
        plot.SetOverlays({});
        plot.repaint();
        all.push_back(TimeMs([&] {
            plot.SetOverlays(keys);
            plot.repaint();
        }));
    }
    plot.SetOverlays({});
    plot.repaint();
    const double before = HeapMb();
    // Four cores, again 100,000 points.
    plot.SetOverlays({keys[0], keys[1], keys[2], keys[3]});
    plot.repaint();
    const double added = HeapMb() - before;
    std::printf("%-38s first %6.1f ms  zoom %6.1f ms  40 cores %7.1f ms  memory %5.1f MB "
                "per 100,000 points\n",
                "Own painter, reducing as it draws", Median(first), Median(zoom), Median(all),
                added);
    // At 200 %: twice the pixels each way, lines two device pixels wide.
    std::vector<double> sharp;
    std::vector<double> sharpAll;
    for (int round = 0; round < 3; ++round) {
        plot.SetOverlays(keys);
        // Pictures at ratio 2 with all 40 overlays, then with none; the primary set earlier stays.
        sharpAll.push_back(TimeMs([&] { plot.Picture(ChartSize, 2); }));
        plot.SetOverlays({});
        sharp.push_back(TimeMs([&] { plot.Picture(ChartSize, 2); }));
    }
    std::printf("%-38s first %6.1f ms                 40 cores %7.1f ms\n", "Own painter at 200 %",
                Median(sharp), Median(sharpAll));
    // Flushed so these figures are out before the window phase starts.
    std::fflush(stdout);
}

// Returns 0 when done, or 1 to 4 for the step that failed: the window not exposed, the core count,
// a click's plot or points list, or the ticked series.
int WindowFigures(const std::vector<std::vector<QPointF>>& cores, const QString& home)
{
    QByteArray dump = "\r\n";
    for (size_t i = 0; i < cores.size(); ++i)
        dump += CoreText(int(i), cores[i]);
    // The cores sit between a leading CR LF and the end line and prompt; the fake unit sends all
    // of it in answer to "F".
    dump += "End of memory!\r\n>";

    TFakeUnit unit;
    unit.Expect("H").Answer("\r\nECM V2.04\r\nSerial #AQT8-012\r\n>").Expect("F").Answer(dump);
    unit.Start();
    QDir().mkpath(DefaultSettingsFolder());
    {
        TSettings settings;
        settings.SetComPort(unit.PortPath());
        settings.SetDataDir(home + "/export");
    }
    TFormECMMain window;
    window.resize(1000, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // The unit is connected before the timed collect.
    window.findChild<QAction*>("ActionConnect")->trigger();
    const double beforeData = HeapMb();
    const double collect = TimeMs([&] { window.findChild<QAction*>("ActionCollect")->trigger(); });
    // Heap growth across the collect is the memory the loaded cores take.
    const double data = HeapMb() - beforeData;
    auto* coresList = window.findChild<TListBox*>("CoresListBox");
    auto* points = window.findChild<TPointsList*>("PointsListBox");
    auto* plot = window.findChild<TCorePlot*>("CorePlot");
    if (coresList->count() != Cores)
        return 2;
    // Dividing by the 10 lots of 100,000 points in 40 x 25,000 gives the per-100,000 figure.
    std::printf("\nMain window, %d cores of %d points (%.1f MB dump) collected in %.0f ms; the "
                "cores take %.0f MB (%.1f MB per 100,000 points)\n",
                Cores, PointsPerCore, dump.size() / 1e6, collect, data,
                data / (Cores * PointsPerCore / 100000.0));
    plot->repaint();

    TPaintClock paints;
    plot->installEventFilter(&paints);
    std::vector<double> plotted;
    std::vector<double> handled;
    std::vector<double> painted;
    for (int round = 0; round < Rounds; ++round) {
        // Rows 0, 7, 14, 21, 28, 35 and 2, so each click picks a different core.
        const int row = (round * 7) % Cores;
        const QRect rect = coresList->visualItemRect(coresList->item(row));
        // Cleared so that a click which paints nothing can be told apart.
        paints.Started = {};
        const TClock::time_point start = TClock::now();
        QTest::mouseClick(coresList->viewport(), Qt::LeftButton, {}, rect.center());
        const TClock::time_point done = TClock::now();
        if (paints.Started == TClock::time_point())
            plot->repaint();
        const TClock::time_point paintStart = paints.Started;
        points->repaint();
        plot->repaint();
        const TClock::time_point end = TClock::now();
        // One series and a full points list show that the click took effect.
        if (plot->Content().Series().size() != 1 || points->count() < PointsPerCore)
            return 3;
        // The paint itself draws the picture afresh, as a new core needs.
        const double render =
            TimeMs([&] { plot->Picture(plot->size(), plot->devicePixelRatioF()); });
        // Time until the paint began plus a fresh render of the picture.
        plotted.push_back(Ms(paintStart - start) + render);
        handled.push_back(Ms(done - start));
        painted.push_back(Ms(end - start));
    }
    std::printf("Click a core to its plot painted: median %.1f ms, worst %.1f ms (target < 50 "
                "ms)\n  then its %d lines in the points list: handlers done after %.1f ms, "
                "everything painted after %.1f ms (medians)\n",
                Median(plotted), Worst(plotted), PointsPerCore + 8, Median(handled),
                Median(painted));
    plot->removeEventFilter(&paints);

    const QPointF centre = plot->PlotArea().center();
    std::vector<double> zoom;
    for (int round = 0; round < Rounds; ++round) {
        zoom.push_back(TimeMs([&] {
            QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &wheel);
            plot->repaint();
        }));
    }
    std::vector<double> pan;
    // The pan keeps the right button held, moving 10 pixels further on each step.
    QTest::mousePress(plot, Qt::RightButton, {}, centre.toPoint());
    for (int step = 1; step <= Rounds; ++step) {
        pan.push_back(TimeMs([&] {
            QTest::mouseMove(plot, centre.toPoint() + QPoint(10 * step, 0));
            plot->repaint();
        }));
    }
    QTest::mouseRelease(plot, Qt::RightButton, {}, centre.toPoint() + QPoint(10 * Rounds, 0));
    std::printf("One zoom step repainted: median %.1f ms, worst %.1f ms; one pan step: median "
                "%.1f ms, worst %.1f ms (target < 16 ms)\n",
                Median(zoom), Worst(zoom), Median(pan), Worst(pan));
    plot->ResetZoom();

    auto tickAll = [&](Qt::CheckState state) {
        for (int row = 0; row < Cores; ++row)
            coresList->item(row)->setCheckState(state);
    };
    std::vector<double> all;
    for (int round = 0; round < 3; ++round) {
        tickAll(Qt::Unchecked);
        plot->repaint();
        all.push_back(TimeMs([&] {
            tickAll(Qt::Checked);
            plot->repaint();
        }));
        // After ticking all rows the plot must hold one series per core.
        if (plot->Content().Series().size() != size_t(Cores))
            return 4;
    }
    std::vector<double> zoomAll;
    for (int round = 0; round < 3; ++round) {
        zoomAll.push_back(TimeMs([&] {
            QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &wheel);
            plot->repaint();
        }));
    }
    std::vector<double> hover;
    for (int step = 0; step < Rounds; ++step) {
        hover.push_back(TimeMs([&] {
            // Small moves over the plot with all cores drawn time the pointer's readout.
            QTest::mouseMove(plot, centre.toPoint() + QPoint(7 * step, 3 * step));
            plot->repaint();
        }));
    }
    std::printf("All %d cores ticked and drawn: median %.1f ms, worst %.1f ms (target < 200 "
                "ms); with all of them a zoom step %.1f ms, the pointer's readout %.1f ms\n",
                Cores, Median(all), Worst(all), Median(zoomAll), Median(hover));

    tickAll(Qt::Unchecked);
    plot->ResetZoom();
    plot->repaint();
    const double before = HeapMb();
    // Four cores ticked give 100,000 points for the memory figure.
    for (int row = 0; row < 4; ++row)
        coresList->item(row)->setCheckState(Qt::Checked);
    plot->repaint();
    // The pointer is moved onto the plot so the readout is shown while memory is measured.
    QTest::mouseMove(plot, centre.toPoint());
    plot->repaint();
    // Heap noise below 10 kB reads as nothing.
    const double added = HeapMb() - before;
    std::printf("Memory the plot adds per 100,000 points shown (4 cores ticked): %.2f MB\n",
                std::fabs(added) < 0.01 ? 0.0 : added);
    // The fake unit is finished before the window is closed.
    unit.Finish();
    window.close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Home and data folders point into a temporary folder, so settings and exports leave nothing
    // behind.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    // Offscreen only when no platform is chosen, set before the application is created, since the
    // platform is read then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TECMApplication app(argc, argv);

    std::vector<std::vector<QPointF>> cores;
    // Seeds 1 to 40, one profile per core.
    for (int i = 0; i < Cores; ++i)
        cores.push_back(Profile(PointsPerCore, unsigned(i + 1)));

    std::printf("Drawing a core of %d points in %d x %d pixels (medians):\n", PointsPerCore,
                ChartSize.width(), ChartSize.height());
    // The painter first, then reduced and full Qt Charts, then the window.
    PainterFigures(cores);
    ChartsFigures(cores, true);
    ChartsFigures(cores, false);
    return WindowFigures(cores, home.path());
}

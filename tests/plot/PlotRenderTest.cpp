// The plot without any widget, as a command-line tool would use it: the
// series it draws, the picture's gaps and lines, axes, legend and the files
// it writes. Runs on a QGuiApplication only.
#include "CoreReadings.h"

#include "platform/Exception.h"
#include "plot/PlotBounds.h"
#include "plot/PlotContent.h"
#include "plot/PlotFile.h"
#include "plot/PlotGaps.h"
#include "plot/PlotPainter.h"
#include "plot/PlotReduce.h"
#include "plot/PlotTicks.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <random>

namespace {

bool Dark(QRgb pixel)
{
    // Grey below 200 counts antialiased edges of a black line as dark while a white background
    // stays light.
    return qGray(pixel) < 200;
}

// Pixels of the column at `x` inside the area, away from its frame and
// above the marks of missing readings along its bottom.
int DarkPixelsInColumn(const QImage& image, const QRectF& area, int x)
{
    int dark = 0;
    // Skips 3 pixels below the top edge and 8 above the bottom, leaving out the frame and the band
    // where gap marks are drawn.
    for (int y = int(area.top()) + 3; y < int(area.bottom()) - 8; ++y)
        dark += Dark(image.pixel(x, y)) ? 1 : 0;
    return dark;
}

// The colour of the marks of missing readings, within antialiasing.
bool GapMark(QRgb pixel)
{
    // Strong red with some green and little blue; the ranges leave room for antialiased edges.
    return qRed(pixel) > 170 && qGreen(pixel) > 40 && qGreen(pixel) < 120 && qBlue(pixel) < 60;
}

bool LeftOutMark(QRgb pixel)
{
    // Strong red with little green and little blue, the colour of marks for glitches left out of
    // the range.
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Readings 1 cm apart over a metre with a wavy current between 1 and 10 uA.
std::vector<TReading> Metre()
{
    std::vector<TReading> readings;
    for (int i = 0; i <= 100; ++i)
        readings.push_back({0.01 * i, 5.5 + 4.5 * std::sin(i * 0.3)});
    return readings;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so the content checks that follow fail
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// These declarations let QTest data columns hold readings and ranges.
Q_DECLARE_METATYPE(std::vector<TReading>)
Q_DECLARE_METATYPE(TPlotRange)

class TPlotRenderTest : public QObject
{
    Q_OBJECT

private slots:
    // What is under the pointer stays under it, zooming or dragging.
    void wheelAndDragKeepTheDataUnderThePointer()
    {
        // A 10 by 8 range over a 500 by 200 area: pointer (175, 70) reads x = 100 + 125/500 * 10 =
        // 102.5 and y = 8 - 50/200 * 8 = 6.
        const TPlotRange range{100, 110, 0, 8};
        const QRectF area(50, 20, 500, 200);
        const QPointF pointer(175, 70);
        const QPointF before = TPlotMapping(range, area).ToData(pointer);
        for (const bool currents : {false, true})
            for (const double notches : {1.0, -2.0, 0.5}) {
                const TPlotRange zoomed = WheelZoomed(range, area, pointer, notches, currents);
                const QPointF after = TPlotMapping(zoomed, area).ToData(pointer);
                QVERIFY(std::abs(after.x() - before.x()) < 1e-9);
                QVERIFY(std::abs(after.y() - before.y()) < 1e-9);
                // The span scales by 0.8 to the power of notches: 1 gives 0.8, -2 gives 1.5625,
                // and 0.5 gives about 0.894.
                const double scale = std::pow(0.8, notches);
                QVERIFY(std::abs((currents ? zoomed.Height() : zoomed.Width()) -
                                 (currents ? 8 : 10) * scale) < 1e-9);
                QCOMPARE(currents ? zoomed.Width() : zoomed.Height(), currents ? 10.0 : 8.0);
            }
        // A drag of 100 pixels right and 50 up must bring the same data point under the new
        // pointer position without changing the spans.
        const QPointF to(275, 20);
        const TPlotRange panned = Panned(range, area, pointer, to);
        const QPointF under = TPlotMapping(panned, area).ToData(to);
        QVERIFY(std::abs(under.x() - before.x()) < 1e-9 && std::abs(under.y() - before.y()) < 1e-9);
        QCOMPARE(panned.Width(), range.Width());
        QCOMPARE(panned.Height(), range.Height());
    }

    void seriesHoldExactlyTheCorePoints()
    {
        TECMData data;
        // Reading 1 misses its current and reading 3 its position; both are left out of the lines.
        data.LoadDump(CoreDump("S1", 100,
                               {{0.000, 1.9},
                                {0.001, kMissing},
                                {0.002, 2.0},
                                {kMissing, 2.1},
                                {0.004, 2.2},
                                {0.005, 2.3},
                                {0.250, 0.0}}));
        TPlotContent content;
        content.Data = &data;
        content.Primary = 100;
        const std::vector<TPlotSeries> series = content.Series();
        QCOMPARE(series.size(), size_t(1));
        // The plot reads the collection's own core: nothing to drift.
        QCOMPARE(series.front().Core, data.CoreAt(100));

        for (bool metric : {true, false}) {
            const double f = metric ? 1.0 : 3.28084;
            // Each missing value ends a segment, so the points split into three runs. The jump
            // from 0.005 to 0.250 m does not split anything, because only missing values do.
            const std::vector<std::vector<QPointF>> expected{
                {{0.000 * f, 1.9}},
                {{0.002 * f, 2.0}},
                {{0.004 * f, 2.2}, {0.005 * f, 2.3}, {0.250 * f, 0.0}}};
            QCOMPARE(PlotSegments(*series.front().Core, metric), expected);
        }
        content.Metric = false;
        QCOMPARE(content.XTitle(), QStringLiteral("Position (ft)"));
        // FullRange follows the unit too: 0.250 m is about 0.762 ft.
        QCOMPARE(content.FullRange()->XMax, 0.250 * 3.28084);
    }

    void gapsAreLeftOpenAndReadingsDrawn()
    {
        // A level current with missing readings from 0.40 m to 0.60 m.
        std::vector<TReading> readings;
        // Readings 41 to 59 miss their current; the rest lie level at 5.
        for (int i = 0; i <= 100; ++i)
            readings.push_back({0.01 * i, i > 40 && i < 60 ? kMissing : 5.0});
        // One reading past a metre at current 1 makes the range reach 1.01 and the level line sit
        // inside the height.
        readings.push_back({1.01, 1.0});
        TECMData data;
        data.LoadDump(CoreDump("GAP", 200, readings));
        // Data, primary key, no overlays, metric units.
        TPlotContent content{&data, 200, {}, true};
        const TPlotRange range{0, 1.01, 0, 6};
        const QSize size(500, 300);
        const QImage image = RenderPlotImage(content, range, size);
        TPlotStyle style = TPlotStyle::Default();
        // The layout is worked out again with the same inputs to learn where RenderPlotImage put
        // the area.
        const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), size), style);
        const TPlotMapping mapping(range, layout.Area);

        const int drawn = int(mapping.X(0.2));
        QVERIFY(DarkPixelsInColumn(image, layout.Area, drawn) > 0);
        const int level = int(mapping.Y(5.0));
        // The level line at 5 is sought one pixel above and below as well, for rounding.
        QVERIFY(Dark(image.pixel(drawn, level - 1)) || Dark(image.pixel(drawn, level)) ||
                Dark(image.pixel(drawn, level + 1)));
        // Inside the gap: neither a line across nor zeros.
        for (double x : {0.45, 0.5, 0.55})
            QCOMPARE(DarkPixelsInColumn(image, layout.Area, int(mapping.X(x))), 0);
    }

    // The range is that of the readings drawn: a point missing one reading
    // sets neither axis, and a few glitches far outside the rest are left
    // out while a real peak stays whole.
    void rangeFollowsWhatIsDrawn_data()
    {
        QTest::addColumn<std::vector<TReading>>("readings");
        QTest::addColumn<TPlotRange>("bounds");
        QTest::addColumn<int>("leftOut");
        std::vector<TReading> base = Metre();
        // The plain range spans the lowest to the highest current of the base readings.
        double low = 1e9;
        double high = -1e9;
        for (const TReading& reading : base) {
            low = std::min(low, reading.Current);
            high = std::max(high, reading.Current);
        }
        const TPlotRange plain{0, 1, low, high};
        // Returns a copy of the base readings with the extras inserted before reading 50, or
        // before `at` when given.
        auto with = [&base](std::vector<TReading> extra, size_t at = 50) {
            std::vector<TReading> readings = base;
            readings.insert(readings.begin() + std::ptrdiff_t(at), extra.begin(), extra.end());
            return readings;
        };
        QTest::newRow("plain") << base << plain << 0;
        // Readings that have a position but no current do not widen the position axis, however far
        // out they lie.
        QTest::newRow("position without current")
            << with({{40.0, kMissing}, {-30.0, kMissing}}) << plain << 0;
        QTest::newRow("current without position")
            << with({{kMissing, 900.0}, {kMissing, -400.0}}) << plain << 0;
        // A single stray position far past the rest is left out and counted once.
        QTest::newRow("glitch position") << with({{650.0, 5.0}}) << plain << 1;
        QTest::newRow("glitch position at the start") << with({{-80.0, 5.0}}, 0) << plain << 1;
        QTest::newRow("glitch current") << with({{0.505, 5000.0}}) << plain << 1;
        // A current spike each way and a far position are left out together, three in all.
        QTest::newRow("glitches on both sides")
            << with({{0.505, 5000.0}, {0.506, -3000.0}, {900.0, 4.0}}) << plain << 3;
        // A peak over several readings is the signal, not a glitch.
        std::vector<TReading> peak = base;
        // Readings 60 to 65 rise as sin(k * pi / 7) for k = 1 to 6, reaching about 10 + 40 * 0.975
        // = 49, which must stay inside the range.
        for (int i = 60; i < 66; ++i)
            peak[size_t(i)].Current = 10 + 40 * std::sin((i - 59) * 3.14159 / 7);
        double top = 0;
        for (const TReading& reading : peak)
            top = std::max(top, reading.Current);
        QTest::newRow("real peak") << peak << TPlotRange{0, 1, low, top} << 0;
        // A handful of readings are all shown, however odd.
        const std::vector<TReading> few{{0, 1}, {0.01, 2}, {0.02, 1.5}, {5.0, 900}};
        QTest::newRow("few readings") << few << TPlotRange{0, 5.0, 1, 900} << 0;
        // A level line with one step is not a glitch.
        std::vector<TReading> level;
        // 100 readings from 0 to 0.99 m, level at 5.0 apart from one step to 5.1 at reading 70.
        for (int i = 0; i < 100; ++i)
            level.push_back({0.01 * i, i == 70 ? 5.1 : 5.0});
        QTest::newRow("level with a step") << level << TPlotRange{0, 0.99, 5.0, 5.1} << 0;
    }
    void rangeFollowsWhatIsDrawn()
    {
        QFETCH(std::vector<TReading>, readings);
        QFETCH(TPlotRange, bounds);
        QFETCH(int, leftOut);
        TECMData data;
        data.LoadDump(CoreDump("R", 100, readings));
        const TPlotContent content{&data, 100, {}, true};
        const TPlotBounds found = content.Bounds();
        QVERIFY(found.Range.has_value());
        // The dump holds currents to one decimal.
        QVERIFY2(qAbs(found.Range->XMin - bounds.XMin) < 1e-9 &&
                     qAbs(found.Range->XMax - bounds.XMax) < 1e-9 &&
                     qAbs(found.Range->YMin - bounds.YMin) < 0.051 &&
                     qAbs(found.Range->YMax - bounds.YMax) < 0.051,
                 qPrintable(QStringLiteral("%1..%2, %3..%4")
                                .arg(found.Range->XMin)
                                .arg(found.Range->XMax)
                                .arg(found.Range->YMin)
                                .arg(found.Range->YMax)));
        QCOMPARE(int(found.LeftOut.size()), leftOut);
        // FullRange keeps the found position range but pads the currents beyond it on both sides.
        const TPlotRange full = *content.FullRange();
        QCOMPARE(full.XMin, found.Range->XMin);
        QVERIFY(full.YMin < found.Range->YMin && full.YMax > found.Range->YMax);
    }

    // A glitch left out of the range is marked at the edge it lies beyond,
    // with a note; zoomed out far enough to hold it, neither is drawn.
    void glitchIsMarkedAtTheEdge()
    {
        std::vector<TReading> readings = Metre();
        // One spike of 5000 µA at 0.505 m in an otherwise quiet metre.
        readings.insert(readings.begin() + 50, {0.505, 5000.0});
        TECMData data;
        data.LoadDump(CoreDump("G", 100, readings));
        const TPlotContent content{&data, 100, {}, true};
        const TPlotRange range = *content.FullRange();
        // The spike is left out, so the range stays near the 1 to 10 µA of the rest.
        QVERIFY(range.YMax < 20);
        const QSize size(600, 300);
        const TPlotStyle style = TPlotStyle::Default();
        const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), size), style);
        const TPlotMapping mapping(range, layout.Area);
        const QImage image = RenderPlotImage(content, range, size);
        // Looks for a left-out mark in the first six rows below the top edge, within two columns
        // either side of the position.
        auto markAtTop = [&](const QImage& picture, double position) {
            const int x = int(mapping.X(position));
            for (int y = int(layout.Area.top()); y < int(layout.Area.top()) + 6; ++y)
                for (int dx = -2; dx <= 2; ++dx)
                    if (LeftOutMark(picture.pixel(x + dx, y)))
                        return true;
            return false;
        };
        QVERIFY(markAtTop(image, 0.505));
        QVERIFY(!markAtTop(image, 0.2));

        QTemporaryDir folder;
        // The saved SVG carries the note for one left-out reading.
        SavePlot(content, range, folder.filePath("glitch.svg"), size, TPlotFormat::Svg);
        QVERIFY(QString::fromUtf8(ReadAll(folder.filePath("glitch.svg"))).contains(LeftOutNote(1)));
        TPlotRange wide = range;
        // A range tall enough to hold the spike needs no note.
        wide.YMax = 6000;
        SavePlot(content, wide, folder.filePath("wide.svg"), size, TPlotFormat::Svg);
        QVERIFY(!QString::fromUtf8(ReadAll(folder.filePath("wide.svg"))).contains(LeftOutNote(1)));
    }

    void gapsAreFoundWhereTheLineBreaks()
    {
        TGapFinder finder;
        // Missing at the start, a missing position, a missing current, a
        // run of three, and at the end.
        const std::vector<std::pair<std::optional<double>, bool>> profile{
            {0.0, false}, {0.1, true}, {std::nullopt, false}, {0.3, true},
            {0.4, false}, {0.5, true}, {0.6, false},          {0.7, false},
            {0.8, false}, {0.9, true}, {1.0, false}};
        for (const auto& [position, drawn] : profile)
            finder.Add(position, drawn);
        // Each gap runs from the last drawn position before it to the first drawn one after it,
        // with its first index and its count. At either end the undrawn reading's own position
        // closes the span, as 0.0 and 1.0 do here.
        const std::vector<TPlotGap> expected{{0.0, 0.1, 0, 1},
                                             {0.1, 0.3, 2, 1},
                                             {0.3, 0.5, 4, 1},
                                             {0.5, 0.9, 6, 3},
                                             {0.9, 1.0, 10, 1}};
        QCOMPARE(finder.Take(), expected);
        // A profile with nothing drawn has no line to break.
        finder.Add(0.1, false);
        finder.Add(std::nullopt, false);
        QVERIFY(finder.Take().empty());
    }

    // Single and long gaps are marked at 100 %: a solid mark on the position
    // axis at each, at least three pixels wide, and nowhere else.
    void gapsAreMarkedVisibly()
    {
        std::vector<TReading> readings;
        // 1001 readings 1 mm apart over a metre with a gently waving current.
        for (int i = 0; i <= 1000; ++i) {
            const double position = 0.001 * i;
            double current = 5 + std::sin(i * 0.05);
            // Reading 250 misses its current, readings 601 to 699 miss theirs, and reading 400
            // misses its position.
            if (i == 250 || (i > 600 && i < 700))
                current = kMissing;
            readings.push_back({i == 400 ? kMissing : position, current});
        }
        TECMData data;
        data.LoadDump(CoreDump("GAPS", 300, readings));
        const TPlotContent content{&data, 300, {}, true};
        const std::vector<TPlotGap> gaps = PlotGaps(*data.CoreAt(300), true);
        QCOMPARE(gaps.size(), size_t(3));
        QCOMPARE(gaps[0].FirstIndex, 250);
        QCOMPARE(gaps[0].Count, 1);
        QCOMPARE(gaps[1].FirstIndex, 400);
        // The run 601 to 699 holds 99 readings and spans from drawn reading 600 to drawn reading
        // 700.
        QCOMPARE(gaps[2].Count, 99);
        QVERIFY(qAbs(gaps[2].From - 0.600) < 1e-9 && qAbs(gaps[2].To - 0.700) < 1e-9);

        const TPlotRange range = *content.FullRange();
        const QSize size(600, 300);
        const TPlotStyle style = TPlotStyle::Default();
        const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), size), style);
        const TPlotMapping mapping(range, layout.Area);
        const QImage image = RenderPlotImage(content, range, size);
        // Marks are sought two pixels above the bottom edge of the area.
        const int markRow = int(layout.Area.bottom()) - 2;
        auto markedColumns = [&](double from, double to) {
            int marked = 0;
            // Looks three columns beyond each end, so a mark drawn wider than its gap still
            // counts.
            for (int x = int(mapping.X(from)) - 3; x <= int(mapping.X(to)) + 3; ++x)
                marked += GapMark(image.pixel(x, markRow)) ? 1 : 0;
            return marked;
        };
        // A single reading is a fraction of a pixel here.
        QVERIFY(mapping.X(0.251) - mapping.X(0.249) < 2);
        QVERIFY(markedColumns(0.250, 0.250) >= 3);
        QVERIFY(markedColumns(0.400, 0.400) >= 3);
        // A long gap is marked across its whole width, less one column for rounding.
        QVERIFY(markedColumns(0.600, 0.700) >= int(mapping.X(0.700) - mapping.X(0.600)) - 1);
        for (double clear : {0.1, 0.33, 0.5, 0.8, 0.95})
            QCOMPARE(markedColumns(clear, clear), 0);
        // The line stays drawn beside a single gap.
        QVERIFY(DarkPixelsInColumn(image, layout.Area, int(mapping.X(0.245))) > 0);
    }

    void reducedLinesDrawTheSamePicture()
    {
        // 25,000 noisy readings on 500 pixels: about 50 to a column. Drawn
        // without smoothing, every pixel of the line can be compared.
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0, 0.4);
        std::vector<TReading> readings = Profile(25000);
        for (TReading& reading : readings)
            reading.Current += noise(rng);
        TECMData data;
        data.LoadDump(CoreDump("NOISY", 300, readings));
        TPlotContent content{&data, 300, {}, true};
        const TPlotRange range = *content.FullRange();
        const QSize size(600, 300);
        TPlotStyle style = TPlotStyle::Default();
        // Without antialiasing, both pictures are pure black and white and can be compared pixel
        // by pixel.
        style.Antialiased = false;
        const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), size), style);
        const TPlotMapping mapping(range, layout.Area);

        // Draws the first segment of the core, either as one polyline or through the reducer, on
        // the same white background with the same clip.
        auto render = [&](bool reduced) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setClipRect(layout.Area);
            painter.setPen(QPen(Qt::black, 1));
            QPolygonF all;
            const std::vector<std::vector<QPointF>> segments =
                PlotSegments(*data.CoreAt(300), true);
            for (const QPointF& point : segments.front())
                all.append(mapping.ToPixel(point));
            if (!reduced) {
                painter.drawPolyline(all);
                return image;
            }
            // The reducer's rectangle is the area widened by two pixels, so a line running along
            // an edge is not cut short.
            TPolylineReducer reducer(layout.Area.adjusted(-2, -2, 2, 2), 1);
            for (const QPointF& point : all)
                reducer.Add(point);
            const std::vector<QPolygonF> lines = reducer.Take();
            int vertices = 0;
            for (const QPolygonF& line : lines) {
                vertices += int(line.size());
                painter.drawPolyline(line);
            }
            // At most four points to a column.
            if (vertices > 4 * int(layout.Area.width() + 5))
                return QImage();
            return image;
        };
        const QImage full = render(false);
        const QImage reduced = render(true);
        QVERIFY(!reduced.isNull());
        int differ = 0;
        int inked = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                differ += full.pixel(x, y) != reduced.pixel(x, y) ? 1 : 0;
                inked += Dark(full.pixel(x, y)) ? 1 : 0;
            }
        }
        // Makes sure a real line was drawn, so a near-empty picture cannot pass the difference
        // check.
        QVERIFY(inked > 5000);
        // The reduced picture may differ in fewer than 1 % of the inked pixels.
        QVERIFY2(differ < inked / 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(inked)));
    }

    void reducerClipsFarPointsAndBreaksAtGaps()
    {
        TPolylineReducer reducer(QRectF(0, 0, 100, 100), 1);
        // Two points far beyond both sides give a line cut to the rectangle's edges at y = 50.
        reducer.Add({-1e12, 50});
        reducer.Add({1e12, 50});
        std::vector<QPolygonF> lines = reducer.Take();
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines.front(), QPolygonF({QPointF(0, 50), QPointF(100, 50)}));

        reducer.Add({10, 10});
        reducer.Add({20, 20});
        // Gap ends the current line. A lone point inside becomes a one-point line, and a lone
        // point outside, such as (200, 30), adds nothing.
        reducer.Gap();
        reducer.Add({30, 30});
        reducer.Gap();
        reducer.Add({200, 30});
        lines = reducer.Take();
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0], QPolygonF({QPointF(10, 10), QPointF(20, 20)}));
        QCOMPARE(lines[1], QPolygonF({QPointF(30, 30)}));

        // A thousand readings in one column: first, highest, lowest, last.
        for (int i = 0; i < 1000; ++i)
            reducer.Add({40.0 + i * 0.0005, 50.0 + (i % 100) * 0.3 - (i == 500 ? 40 : 0)});
        lines = reducer.Take();
        QCOMPARE(lines.size(), size_t(1));
        // The column keeps four points in the order they occur: first 50, highest 50 + 99 * 0.3 =
        // 79.7 at i = 99, lowest 10 at i = 500, then the last.
        QCOMPARE(lines.front().size(), 4);
        QCOMPARE(lines.front()[0].y(), 50.0);
        QCOMPARE(lines.front()[1].y(), 79.7);
        QCOMPARE(lines.front()[2].y(), 10.0);
    }

    void ticksAtRoundValues_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("labels");
        // 0 to 10.6 with about 6 ticks gives a step of 2, and only values inside the range are
        // ticked, so 12 is not.
        QTest::newRow("currents") << 0.0 << 10.6 << 6 << QStringList{"0", "2", "4", "6", "8", "10"};
        // A short span gets a step of 0.05, and labels carry as many decimals as the step needs.
        QTest::newRow("short core")
            << 0.0 << 0.393 << 9
            << QStringList{"0.00", "0.05", "0.10", "0.15", "0.20", "0.25", "0.30", "0.35"};
        // Across zero the step is 0.1, and zero is labelled 0.0 to match the rest.
        QTest::newRow("across zero")
            << -0.3 << 0.25 << 6 << QStringList{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"};
        // From 12 to 95 the first round value inside is 20, with a step of 20.
        QTest::newRow("long core in feet")
            << 12.0 << 95.0 << 5 << QStringList{"20", "40", "60", "80"};
        // A span of zero width gives no ticks.
        QTest::newRow("empty") << 1.0 << 1.0 << 5 << QStringList{};
    }
    void ticksAtRoundValues()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, count);
        QFETCH(QStringList, labels);
        const TPlotTicks ticks = NiceTicks(low, high, count);
        QStringList shown;
        for (double value : ticks.Values)
            shown.append(TickLabel(value, ticks, u'.'));
        QCOMPARE(shown, labels);
    }

    void rangesZoomAroundTheirAnchor()
    {
        const TPlotRange range{0, 1, 0, 10};
        // Anchored at 0.25 with factor 0.5: 0.25 - 0.25 * 0.5 = 0.125 and 0.25 + 0.75 * 0.5 =
        // 0.625; the currents stay.
        const TPlotRange zoomed = range.ZoomedX(0.25, 0.5);
        QCOMPARE(zoomed.XMin, 0.125);
        QCOMPARE(zoomed.XMax, 0.625);
        QCOMPARE(zoomed.YMax, 10.0);
        // Anchored at 5 with factor 2: 5 - 5 * 2 = -5.
        QCOMPARE(range.ZoomedY(5, 2).YMin, -5.0);
        QCOMPARE(range.Moved(0.5, -1), (TPlotRange{0.5, 1.5, -1, 9}));
        // Between orders the two corners, whichever way they are given.
        QCOMPARE(TPlotRange::Between({0.4, 8}, {0.2, 2}), (TPlotRange{0.2, 0.4, 2, 8}));
        // A single reading still gets a range around it; zooming stops at what a double holds.
        const TPlotRange single = TPlotRange{2, 2, 1.9, 1.9}.Limited();
        QVERIFY(single.XMin < 2 && single.XMax > 2 && single.YMin < 1.9 && single.YMax > 1.9);
        // Even a factor of 1e-30 leaves a width above zero.
        QVERIFY(range.ZoomedX(0.5, 1e-30).Width() > 0);

        const TPlotMapping mapping(range, QRectF(10, 20, 100, 50));
        // x 0.5 lands half way across the 100-pixel width, at 60. The top current, 10, maps to the
        // area's top edge at y 20, and the bottom edge at 70 reads current 0.
        QCOMPARE(mapping.ToPixel({0.5, 10}), QPointF(60, 20));
        QCOMPARE(mapping.ToData({60, 70}), QPointF(0.5, 0));
    }

    void threeCoresEachInItsColourWithALegend()
    {
        TECMData data;
        data.LoadDump(CoreDump("A", 10, Profile(300, 0)) + CoreDump("B", 20, Profile(300, 1)) +
                      CoreDump("C", 30, Profile(300, 2)) + CoreDump("D", 40, Profile(300, 3)));
        // The overlays repeat the primary key 20; the series list holds it once, primary first,
        // then 10 and 40 in the order given.
        TPlotContent content{&data, 20, {40, 10, 20}, true};
        const std::vector<TPlotSeries> series = content.Series();
        QCOMPARE(series.size(), size_t(3));
        QCOMPARE(series[0].Key, 20);
        QVERIFY(series[0].Primary);
        QCOMPARE(series[1].Key, 10);
        QCOMPARE(series[2].Key, 40);
        QVERIFY(series[0].Colour != series[1].Colour && series[1].Colour != series[2].Colour &&
                series[0].Colour != series[2].Colour);
        // A core's colour is its own, whichever others are shown.
        QCOMPARE(series[2].Colour, OverlayColour(3));
        // The title is the primary core's name, an em dash, then its time text.
        QCOMPARE(content.Title(), "B \u2014 " + data.CoreAt(20)->GetTimeText());

        const QSize size(700, 300);
        const TPlotStyle style = TPlotStyle::Default();
        const TPlotLayout layout =
            LayoutPlot(content, *content.FullRange(), QRectF(QPointF(), size), style);
        QVERIFY(!layout.Legend.isEmpty());
        // The legend is placed right of the data area, not over it.
        QVERIFY(layout.Legend.left() > layout.Area.right());
        const QImage image = RenderPlotImage(content, *content.FullRange(), size);
        // Each series' exact colour must appear somewhere inside the legend box.
        for (const TPlotSeries& one : series) {
            bool found = false;
            for (int y = int(layout.Legend.top()); y < int(layout.Legend.bottom()) && !found; ++y)
                for (int x = int(layout.Legend.left()); x < int(layout.Legend.right()); ++x)
                    found = found || image.pixelColor(x, y) == one.Colour;
            QVERIFY2(found, qPrintable(one.Label()));
        }

        // One core alone needs no legend.
        TPlotContent alone{&data, 20, {}, true};
        QVERIFY(
            LayoutPlot(alone, *alone.FullRange(), QRectF(QPointF(), size), style).Legend.isEmpty());
    }

    void savesPngSvgAndPdf()
    {
        TECMData data;
        data.LoadDump(CoreDump("33R71", 1547494978, Profile(2000)) +
                      CoreDump("33R72", 1547495978, Profile(2000, 1)));
        // The second core is drawn as an overlay over the first.
        TPlotContent content{&data, 1547494978, {1547495978}, true};
        const TPlotRange range = *content.FullRange();
        QTemporaryDir folder;
        const QSize size(640, 320);

        // A scale of 2 writes a PNG of twice the logical size in each direction.
        SavePlot(content, range, folder.filePath("plot.png"), size, TPlotFormat::Png, 2);
        const QImage png(folder.filePath("plot.png"));
        QCOMPARE(png.size(), QSize(1280, 640));

        SavePlot(content, range, folder.filePath("plot.svg"), size, TPlotFormat::Svg);
        const QString svg = QString::fromUtf8(ReadAll(folder.filePath("plot.svg")));
        for (const QString& text :
             {QStringLiteral("33R71 \u2014 19-01-14 19:42:58"), QStringLiteral("Position (m)"),
              QStringLiteral("Current (\u00B5A)"), QStringLiteral("33R72")})
            QVERIFY2(svg.contains(text), qPrintable(text));
        // The SVG's view box keeps the logical size, unscaled.
        QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 640 320\"")));

        SavePlot(content, range, folder.filePath("plot.pdf"), size, TPlotFormat::Pdf);
        const QByteArray pdf = ReadAll(folder.filePath("plot.pdf"));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.size() > 1000);

        // Replacing a picture is the same as writing it.
        SavePlot(content, range, folder.filePath("plot.png"), QSize(300, 200), TPlotFormat::Png);
        QCOMPARE(QImage(folder.filePath("plot.png")).size(), QSize(300, 200));
    }

    // Names as a unit's memory or a damaged file may hold them: every text of
    // the SVG is well-formed XML and shows the name, controls replaced.
    void svgIsWellFormedForAnyName_data()
    {
        QTest::addColumn<QString>("name");
        // Names with markup, quotes, entity-like text, control characters, an embedded NUL and a
        // tab must all survive in the SVG.
        QTest::newRow("markup") << QStringLiteral("<b>A&B</b>");
        QTest::newRow("quotes") << QStringLiteral("a\"b'c");
        QTest::newRow("entity") << QStringLiteral("&amp;&#0;]]>");
        QTest::newRow("controls") << QString::fromLatin1("A\x01"
                                                         "B\x1b[0m\x7f"
                                                         "C\x85");
        QTest::newRow("nul") << QString::fromLatin1("A\0B", 3);
        QTest::newRow("tab inside") << QStringLiteral("A\tB<");
    }
    void svgIsWellFormedForAnyName()
    {
        QFETCH(QString, name);
        TECMData data;
        // The second core's name adds "&2", so an ampersand reaches the legend whatever the name
        // is.
        data.LoadDump(CoreDump(name, 100, Profile(200)) +
                      CoreDump(name + QStringLiteral("&2"), 200, Profile(200, 1)));
        // Both cores load whatever their names hold.
        QCOMPARE(data.CoreCount(), size_t(2));
        QCOMPARE(data.CoreAt(100)->GetName(), name);
        // Saved once alone and once with an overlay, so the legend texts are checked too.
        for (const std::vector<int32_t>& overlays : {std::vector<int32_t>{}, {200}}) {
            TPlotContent content{&data, 100, overlays, true};
            QTemporaryDir folder;
            const QString path = folder.filePath("hostile.svg");
            SavePlot(content, *content.FullRange(), path, QSize(1200, 400), TPlotFormat::Svg);

            // The whole file is read, and any malformed markup leaves hasError set after the loop.
            QXmlStreamReader xml(ReadAll(path));
            QString title;
            QStringList texts;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1StringView("title"))
                    title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.isStartElement() && xml.name() == QLatin1StringView("text"))
                    texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            const QString shown = PlotText(name);
            // PlotText removes every character below 0x20, the tab included, from the shown name.
            for (QChar c : shown)
                QVERIFY(c.unicode() >= 0x20);
            QCOMPARE(title, shown + " \u2014 " + data.CoreAt(100)->GetTimeText());
            // The title drawn in the picture, and with an overlay the legend's lines.
            QVERIFY(texts.contains(title));
            if (!overlays.empty()) {
                // A legend line is the cleaned name, two spaces, then the core's time text.
                QVERIFY(texts.contains(shown + "  " + data.CoreAt(100)->GetTimeText()));
                QVERIFY(
                    texts.contains(PlotText(name + "&2") + "  " + data.CoreAt(200)->GetTimeText()));
            }
        }
    }

    void rendersACorePlotWithoutAWindow()
    {
        TECMData data;
        data.LoadDump(CoreDump("33R71", 1547494978, Profile(25000)) +
                      CoreDump("33R72", 1547495978, Profile(25000, 1)));
        QTemporaryDir folder;
        // Imperial units with the default 1200 by 600 size and no overlay, so the second core's
        // name must be absent; the upper-case extension is still read as SVG.
        RenderCorePlot(data, 1547494978, {}, false, folder.filePath("core.SVG"));
        const QString svg = QString::fromUtf8(ReadAll(folder.filePath("core.SVG")));
        QVERIFY(svg.contains(QStringLiteral("Position (ft)")));
        QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 1200 600\"")));
        QVERIFY(!svg.contains(QStringLiteral("33R72")));

        RenderCorePlot(data, 1547494978, {1547495978}, true, folder.filePath("both.png"),
                       QSize(900, 450));
        QCOMPARE(QImage(folder.filePath("both.png")).size(), QSize(900, 450));
        // The format given explicitly overrides the unknown ".plot" extension.
        RenderCorePlot(data, 1547494978, {}, true, folder.filePath("core.plot"), QSize(400, 200),
                       TPlotFormat::Pdf);
        QVERIFY(ReadAll(folder.filePath("core.plot")).startsWith("%PDF-"));

        // Returns the thrown message, or an empty string when RenderCorePlot did not throw.
        auto failure = [&](int32_t key, const QString& path) {
            try {
                RenderCorePlot(data, key, {}, true, path);
            } catch (const Exception& error) {
                return error.Message();
            }
            return QString();
        };
        // An extension with no matching format is refused, and the message names the file.
        QVERIFY(failure(1547494978, folder.filePath("core.gif")).contains("core.gif"));
        QVERIFY(failure(5, folder.filePath("none.png")).contains("no core 5"));
        const QString unwritable = folder.filePath("missing/folder/core.png");
        // A path in a folder that does not exist fails with a message quoting the path, and no
        // file is left behind.
        QVERIFY(failure(1547494978, unwritable)
                    .startsWith("Could not save the plot to \"" + unwritable + "\""));
        QVERIFY(!QFile::exists(unwritable));
    }
};

QTEST_MAIN(TPlotRenderTest)
#include "PlotRenderTest.moc"

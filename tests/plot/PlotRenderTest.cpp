// The plot without any widget, as a command-line tool would use it: the
// series it draws, the picture's gaps and lines, axes, legend and the files
// it writes. Runs on a QGuiApplication only.
#include "CoreReadings.h"

#include "platform/Exception.h"
#include "plot/PlotContent.h"
#include "plot/PlotFile.h"
#include "plot/PlotPainter.h"
#include "plot/PlotReduce.h"
#include "plot/PlotTicks.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <random>

namespace {

bool Dark(QRgb pixel)
{
    return qGray(pixel) < 200;
}

// Pixels of the column at `x` inside the area, away from its frame.
int DarkPixelsInColumn(const QImage& image, const QRectF& area, int x)
{
    int dark = 0;
    for (int y = int(area.top()) + 3; y < int(area.bottom()) - 2; ++y)
        dark += Dark(image.pixel(x, y)) ? 1 : 0;
    return dark;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TPlotRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void seriesHoldExactlyTheCorePoints()
    {
        TECMData data;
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
            const std::vector<std::vector<QPointF>> expected{
                {{0.000 * f, 1.9}},
                {{0.002 * f, 2.0}},
                {{0.004 * f, 2.2}, {0.005 * f, 2.3}, {0.250 * f, 0.0}}};
            QCOMPARE(PlotSegments(*series.front().Core, metric), expected);
        }
        content.Metric = false;
        QCOMPARE(content.XTitle(), QStringLiteral("Position (ft)"));
        QCOMPARE(content.FullRange()->XMax, 0.250 * 3.28084);
    }

    void gapsAreLeftOpenAndReadingsDrawn()
    {
        // A level current with missing readings from 0.40 m to 0.60 m.
        std::vector<TReading> readings;
        for (int i = 0; i <= 100; ++i)
            readings.push_back({0.01 * i, i > 40 && i < 60 ? kMissing : 5.0});
        readings.push_back({1.01, 1.0});
        TECMData data;
        data.LoadDump(CoreDump("GAP", 200, readings));
        TPlotContent content{&data, 200, {}, true};
        const TPlotRange range{0, 1.01, 0, 6};
        const QSize size(500, 300);
        const QImage image = RenderPlotImage(content, range, size);
        TPlotStyle style = TPlotStyle::Default();
        const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), size), style);
        const TPlotMapping mapping(range, layout.Area);

        const int drawn = int(mapping.X(0.2));
        QVERIFY(DarkPixelsInColumn(image, layout.Area, drawn) > 0);
        const int level = int(mapping.Y(5.0));
        QVERIFY(Dark(image.pixel(drawn, level - 1)) || Dark(image.pixel(drawn, level)) ||
                Dark(image.pixel(drawn, level + 1)));
        // Inside the gap: neither a line across nor zeros.
        for (double x : {0.45, 0.5, 0.55})
            QCOMPARE(DarkPixelsInColumn(image, layout.Area, int(mapping.X(x))), 0);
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
        style.Antialiased = false;
        const TPlotLayout layout = LayoutPlot(content, range, QRectF(QPointF(), size), style);
        const TPlotMapping mapping(range, layout.Area);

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
        QVERIFY(inked > 5000);
        QVERIFY2(differ < inked / 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(inked)));
    }

    void reducerClipsFarPointsAndBreaksAtGaps()
    {
        TPolylineReducer reducer(QRectF(0, 0, 100, 100), 1);
        reducer.Add({-1e12, 50});
        reducer.Add({1e12, 50});
        std::vector<QPolygonF> lines = reducer.Take();
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines.front(), QPolygonF({QPointF(0, 50), QPointF(100, 50)}));

        reducer.Add({10, 10});
        reducer.Add({20, 20});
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
        QTest::newRow("currents") << 0.0 << 10.6 << 6 << QStringList{"0", "2", "4", "6", "8", "10"};
        QTest::newRow("short core")
            << 0.0 << 0.393 << 9
            << QStringList{"0.00", "0.05", "0.10", "0.15", "0.20", "0.25", "0.30", "0.35"};
        QTest::newRow("across zero")
            << -0.3 << 0.25 << 6 << QStringList{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"};
        QTest::newRow("long core in feet")
            << 12.0 << 95.0 << 5 << QStringList{"20", "40", "60", "80"};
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
        const TPlotRange zoomed = range.ZoomedX(0.25, 0.5);
        QCOMPARE(zoomed.XMin, 0.125);
        QCOMPARE(zoomed.XMax, 0.625);
        QCOMPARE(zoomed.YMax, 10.0);
        QCOMPARE(range.ZoomedY(5, 2).YMin, -5.0);
        QCOMPARE(range.Moved(0.5, -1), (TPlotRange{0.5, 1.5, -1, 9}));
        QCOMPARE(TPlotRange::Between({0.4, 8}, {0.2, 2}), (TPlotRange{0.2, 0.4, 2, 8}));
        // A single reading still gets a range around it; zooming stops at what a double holds.
        const TPlotRange single = TPlotRange{2, 2, 1.9, 1.9}.Limited();
        QVERIFY(single.XMin < 2 && single.XMax > 2 && single.YMin < 1.9 && single.YMax > 1.9);
        QVERIFY(range.ZoomedX(0.5, 1e-30).Width() > 0);

        const TPlotMapping mapping(range, QRectF(10, 20, 100, 50));
        QCOMPARE(mapping.ToPixel({0.5, 10}), QPointF(60, 20));
        QCOMPARE(mapping.ToData({60, 70}), QPointF(0.5, 0));
    }

    void threeCoresEachInItsColourWithALegend()
    {
        TECMData data;
        data.LoadDump(CoreDump("A", 10, Profile(300, 0)) + CoreDump("B", 20, Profile(300, 1)) +
                      CoreDump("C", 30, Profile(300, 2)) + CoreDump("D", 40, Profile(300, 3)));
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
        QCOMPARE(content.Title(), "B \u2014 " + data.CoreAt(20)->GetTimeText());

        const QSize size(700, 300);
        const TPlotStyle style = TPlotStyle::Default();
        const TPlotLayout layout =
            LayoutPlot(content, *content.FullRange(), QRectF(QPointF(), size), style);
        QVERIFY(!layout.Legend.isEmpty());
        QVERIFY(layout.Legend.left() > layout.Area.right());
        const QImage image = RenderPlotImage(content, *content.FullRange(), size);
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
        TPlotContent content{&data, 1547494978, {1547495978}, true};
        const TPlotRange range = *content.FullRange();
        QTemporaryDir folder;
        const QSize size(640, 320);

        SavePlot(content, range, folder.filePath("plot.png"), size, TPlotFormat::Png, 2);
        const QImage png(folder.filePath("plot.png"));
        QCOMPARE(png.size(), QSize(1280, 640));

        SavePlot(content, range, folder.filePath("plot.svg"), size, TPlotFormat::Svg);
        const QString svg = QString::fromUtf8(ReadAll(folder.filePath("plot.svg")));
        for (const QString& text :
             {QStringLiteral("33R71 \u2014 19-01-14 19:42:58"), QStringLiteral("Position (m)"),
              QStringLiteral("Current (\u00B5A)"), QStringLiteral("33R72")})
            QVERIFY2(svg.contains(text), qPrintable(text));
        QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 640 320\"")));

        SavePlot(content, range, folder.filePath("plot.pdf"), size, TPlotFormat::Pdf);
        const QByteArray pdf = ReadAll(folder.filePath("plot.pdf"));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.size() > 1000);

        // Replacing a picture is the same as writing it.
        SavePlot(content, range, folder.filePath("plot.png"), QSize(300, 200), TPlotFormat::Png);
        QCOMPARE(QImage(folder.filePath("plot.png")).size(), QSize(300, 200));
    }

    void rendersACorePlotWithoutAWindow()
    {
        TECMData data;
        data.LoadDump(CoreDump("33R71", 1547494978, Profile(25000)) +
                      CoreDump("33R72", 1547495978, Profile(25000, 1)));
        QTemporaryDir folder;
        RenderCorePlot(data, 1547494978, {}, false, folder.filePath("core.SVG"));
        const QString svg = QString::fromUtf8(ReadAll(folder.filePath("core.SVG")));
        QVERIFY(svg.contains(QStringLiteral("Position (ft)")));
        QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 1200 600\"")));
        QVERIFY(!svg.contains(QStringLiteral("33R72")));

        RenderCorePlot(data, 1547494978, {1547495978}, true, folder.filePath("both.png"),
                       QSize(900, 450));
        QCOMPARE(QImage(folder.filePath("both.png")).size(), QSize(900, 450));
        RenderCorePlot(data, 1547494978, {}, true, folder.filePath("core.plot"), QSize(400, 200),
                       TPlotFormat::Pdf);
        QVERIFY(ReadAll(folder.filePath("core.plot")).startsWith("%PDF-"));

        auto failure = [&](int32_t key, const QString& path) {
            try {
                RenderCorePlot(data, key, {}, true, path);
            } catch (const Exception& error) {
                return error.Message();
            }
            return QString();
        };
        QVERIFY(failure(1547494978, folder.filePath("core.gif")).contains("core.gif"));
        QVERIFY(failure(5, folder.filePath("none.png")).contains("no core 5"));
        const QString unwritable = folder.filePath("missing/folder/core.png");
        QVERIFY(failure(1547494978, unwritable)
                    .startsWith("Could not save the plot to \"" + unwritable + "\""));
        QVERIFY(!QFile::exists(unwritable));
    }
};

QTEST_MAIN(TPlotRenderTest)
#include "PlotRenderTest.moc"

// The borehole record's plot without any widget: its range, gaps, peaks and
// the files it writes. Runs on a QGuiApplication only.
#include "plot/RecordPlot.h"
#include "platform/Exception.h"
#include "plot/PlotPainter.h"
#include "plot/RecordPlotFile.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// 10 m from 100 m at 1 cm: a wavy 2 uA, a gap from 103 to 104 m and a peak at 106 m.
TBoreholeRecord sampleRecord()
{
    TBoreholeRecord record;
    // A step of 0.01 m from step 10000 puts the record's first step at 100 m, and 1000 steps take
    // it to 110 m.
    record.Step = 0.01;
    record.FirstStep = 10000;
    for (int s = 0; s < 1000; ++s) {
        // Steps 300 to 399 form the gap, which covers 103 to 104 m.
        const bool gap = s >= 300 && s < 400;
        // The peak spans steps 598 to 602 and adds 2, 4, 6, 4 and 2 µA. At step 600 that lifts the
        // current to about 8 on top of the wave's 1.8 to 2.2.
        const double peak = std::abs(s - 600) < 3 ? 6.0 - 2.0 * std::abs(s - 600) : 0.0;
        // Gap steps carry NaN current, zero count and core -1, so every field marks them as
        // missing.
        record.Current.push_back(gap ? NAN : 2 + 0.2 * std::sin(s / 7.0) + peak);
        record.Count.push_back(gap ? 0 : 10);
        record.Core.push_back(gap ? -1 : s / 100);
    }
    return record;
}

// A pixel counts as the record's line only when it is dark and nearly grey. The orange peak band
// and the blue background both fail the red-to-blue test.
bool dark(QRgb pixel)
{
    return qGray(pixel) < 120 && std::abs(qRed(pixel) - qBlue(pixel)) < 30;
}

// Orange of the peak's band and mark, not the background's blue.
bool orange(QRgb pixel)
{
    return qRed(pixel) > qBlue(pixel) + 40;
}

// Counts the pixels in column x that pass the test. It skips the three rows at each edge of the
// plot area so the frame is not counted.
int countInColumn(const QImage& image, const QRectF& area, int x, bool (*test)(QRgb))
{
    int found = 0;
    for (int y = int(area.top()) + 3; y < int(area.bottom()) - 2; ++y)
        found += test(image.pixel(x, y)) ? 1 : 0;
    return found;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so the contains and startsWith checks below fail
    // instead of aborting the run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot builds its own record, so the slots share no state and may run in any order.
class TRecordPlotTest : public QObject
{
    Q_OBJECT

private slots:
    void fullRangeCoversTheRecord()
    {
        const TBoreholeRecord record = sampleRecord();
        // The content holds only pointers: the record and no peaks. The record must outlive it.
        const TRecordPlotContent content{&record, nullptr};
        const std::optional<TPlotRange> range = content.FullRange();
        QVERIFY(range);
        QCOMPARE(range->XMin, 100.0);
        // The end is compared with a tolerance because the floating-point arithmetic can miss
        // exactly 110.0.
        QVERIFY(std::fabs(range->XMax - 110.0) < 1e-9);
        // The data run from 1.8 to about 8.2. These bounds require the vertical range to be padded
        // beyond the data on both sides, but only by a limited margin.
        QVERIFY(range->YMin < 1.8 && range->YMin > 1.3);
        QVERIFY(range->YMax > 8.0 && range->YMax < 8.7);
        // Content without a record has no range at all.
        QVERIFY(!TRecordPlotContent{}.FullRange());
        QCOMPARE(content.Title(), QStringLiteral("Borehole record: 0 cores, 100.00 to 110.00 m"));
    }

    void depthAxisFollowsTheDisplayUnit()
    {
        const TBoreholeRecord record = sampleRecord();
        TRecordPlotContent content{&record, nullptr};
        const TPlotRange range = *content.FullRange();
        const QRectF bounds(0, 0, 1000, 400);
        const TPlotStyle style = TPlotStyle::Default();
        struct TCase
        {
            bool metric;
            double scale;
            QString xTitle;
            QString title;
        };
        const TCase cases[] = {
            {true, 1.0, "Depth (m)", "Borehole record: 0 cores, 100.00 to 110.00 m"},
            {false, 3.28084, "Depth (ft)", "Borehole record: 0 cores, 328.08 to 360.89 ft"}};
        for (const TCase& c : cases) {
            content.Metric = c.metric;
            QCOMPARE(content.XTitle(), c.xTitle);
            QCOMPARE(content.Title(), c.title);
            const TPlotLayout layout = LayoutRecordPlot(content, range, bounds, style);
            const TPlotTicks& ticks = layout.XTicks;
            QVERIFY(ticks.Values.size() >= 3);
            // Round numbers in the unit shown, all within the depths shown.
            for (double tick : ticks.Values) {
                QVERIFY2(tick >= 100 * c.scale - 1e-6 && tick <= 110 * c.scale + 1e-6,
                         qPrintable(QString::number(tick)));
                // Every tick must be a whole multiple of the tick step.
                QVERIFY(std::abs(tick / ticks.Step - std::round(tick / ticks.Step)) < 1e-6);
            }
        }
        // A tick of 330 ft stands at 100.584 m: drawn where that depth is.
        content.Metric = false;
        const TPlotLayout layout = LayoutRecordPlot(content, range, bounds, style);
        QVERIFY(std::find(layout.XTicks.Values.begin(), layout.XTicks.Values.end(), 330.0) !=
                layout.XTicks.Values.end());
        const QImage image = RenderRecordPlotImage(content, range, bounds.size().toSize());
        const TPlotMapping mapping(range, layout.Area);
        // The plot range stays in metres, so the 330 ft tick is converted back before mapping: 330
        // / 3.28084 = 100.584 m.
        const int x = int(std::round(mapping.X(330 / 3.28084)));
        const auto tickMark = [&](int column) {
            // Tick marks are drawn just under the plot area. Two rows below its bottom edge,
            // anything darker than gray 200 counts as a mark.
            return qGray(image.pixel(column, int(layout.Area.bottom()) + 2)) < 200;
        };
        // Column x - 1 is accepted too, to allow for the rounding of the mapped position.
        QVERIFY(tickMark(x) || tickMark(x - 1));
        // 100.5 m is about 329.7 ft, which is no tick in feet, so no mark may stand there.
        QVERIFY(!tickMark(int(std::round(mapping.X(100.5)))));
    }

    // 100,000 steps on some 900 pixel columns: a lone high step and a lone
    // low one inside a column still reach their height, and a lone gap step
    // breaks nothing it should not.
    void denseRecordKeepsEachColumnsExtremes()
    {
        TBoreholeRecord record;
        record.Step = 0.01;
        record.FirstStep = 0;
        // Steps from 0 run 0 to 1000 m. With about 900 columns, each column covers roughly 110
        // steps.
        for (int s = 0; s < 100000; ++s) {
            record.Current.push_back(2 + 0.1 * std::sin(s / 3.0));
            record.Count.push_back(1);
            record.Core.push_back(0);
        }
        const int spikes[] = {20037, 50011, 80023};
        for (int s : spikes)
            record.Current[size_t(s)] = 9;
        // A single step at -5 µA checks that the column's minimum survives as well as its maximum.
        record.Current[65041] = -5;
        const TRecordPlotContent content{&record, nullptr};
        const TPlotRange range = *content.FullRange();
        const QSize size(1000, 400);
        const QImage image = RenderRecordPlotImage(content, range, size);
        const TPlotLayout layout = LayoutRecordPlot(content, range, QRectF(QPointF(), QSizeF(size)),
                                                    TPlotStyle::Default());
        const TPlotMapping mapping(range, layout.Area);
        // Scans down from the top of the area for the first line pixel and returns -1 if the
        // column has none.
        const auto topmostDark = [&](int x) {
            for (int y = int(layout.Area.top()) + 1; y < int(layout.Area.bottom()); ++y)
                if (dark(image.pixel(x, y)))
                    return y;
            return -1;
        };
        const auto bottommostDark = [&](int x) {
            for (int y = int(layout.Area.bottom()) - 1; y > int(layout.Area.top()); --y)
                if (dark(image.pixel(x, y)))
                    return y;
            return -1;
        };
        for (int s : spikes) {
            const int x = int(mapping.X(record.StepCentre(size_t(s))));
            // The topmost line pixel in a spike's column must lie within 2 pixels of 9 µA.
            QVERIFY2(std::abs(topmostDark(x) - mapping.Y(9)) <= 2, qPrintable(QString::number(s)));
        }
        const int x = int(mapping.X(record.StepCentre(65041)));
        QVERIFY(std::abs(bottommostDark(x) - mapping.Y(-5)) <= 2);
        // Elsewhere the line keeps to its band.
        const int quiet = int(mapping.X(300.0));
        QVERIFY(topmostDark(quiet) >= int(mapping.Y(2.1)) - 2);
        QVERIFY(bottommostDark(quiet) <= int(mapping.Y(1.9)) + 2);
    }

    void gapsStayEmptyAndPeaksAreMarked()
    {
        const TBoreholeRecord record = sampleRecord();
        const TRecordPeaks peaks = FindRecordPeaks(record);
        // The sample has a single peak, the one at 106 m.
        QCOMPARE(peaks.Peaks.size(), size_t(1));
        const TRecordPlotContent content{&record, &peaks};
        const TPlotRange range = *content.FullRange();
        const QSize size(1000, 400);
        const QImage image = RenderRecordPlotImage(content, range, size);
        TPlotStyle style = TPlotStyle::Default();
        const TPlotLayout layout =
            LayoutRecordPlot(content, range, QRectF(QPointF(), QSizeF(size)), style);
        const TPlotMapping mapping(range, layout.Area);
        // In the gap nothing but the grid; on both sides the line.
        for (double depth : {103.2, 103.5, 103.8})
            QCOMPARE(countInColumn(image, layout.Area, int(mapping.X(depth)), dark), 0);
        for (double depth : {101.0, 102.5, 105.0, 108.0})
            QVERIFY(countInColumn(image, layout.Area, int(mapping.X(depth)), dark) > 0);
        // The peak's band at 106 m, none elsewhere.
        QVERIFY(countInColumn(image, layout.Area, int(mapping.X(106.005)), orange) > 50);
        for (double depth : {101.0, 105.0, 108.0})
            QCOMPARE(countInColumn(image, layout.Area, int(mapping.X(depth)), orange), 0);
    }

    void zoomedPlotShowsOnlyItsPart()
    {
        const TBoreholeRecord record = sampleRecord();
        const TRecordPeaks peaks = FindRecordPeaks(record);
        const TRecordPlotContent content{&record, &peaks};
        TPlotRange range = *content.FullRange();
        range.XMin = 102.95;
        // The 0.1 m window holds only ten steps, from 102.95 to 103.05 m. That is about 80 pixels
        // per step.
        range.XMax = 103.05;
        const QSize size(800, 300);
        const QImage image = RenderRecordPlotImage(content, range, size);
        const TPlotLayout layout = LayoutRecordPlot(content, range, QRectF(QPointF(), QSizeF(size)),
                                                    TPlotStyle::Default());
        const TPlotMapping mapping(range, layout.Area);
        // The last steps before the gap are drawn; the gap after them is empty.
        QVERIFY(countInColumn(image, layout.Area, int(mapping.X(102.97)), dark) > 0);
        QCOMPARE(countInColumn(image, layout.Area, int(mapping.X(103.02)), dark), 0);
    }

    void savesEachFormat()
    {
        // QTemporaryDir removes the folder and the written files when the slot returns.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const TBoreholeRecord record = sampleRecord();
        const TRecordPeaks peaks = FindRecordPeaks(record);
        const TRecordPlotContent content{&record, &peaks};
        const TPlotRange range = *content.FullRange();
        const QString png = folder.filePath("r.png");
        const QString svg = folder.filePath("r.svg");
        const QString pdf = folder.filePath("r.pdf");
        SaveRecordPlot(content, range, png, QSize(600, 300), TPlotFormat::Png);
        SaveRecordPlot(content, range, svg, QSize(600, 300), TPlotFormat::Svg);
        SaveRecordPlot(content, range, pdf, QSize(600, 300), TPlotFormat::Pdf);
        // The PNG must have exactly the requested pixel size.
        QCOMPARE(QImage(png).size(), QSize(600, 300));
        // The SVG title is the plot title followed by the peak count.
        QVERIFY(readAll(svg).contains("<title>Borehole record: 0 cores, 100.00 to 110.00 m, 1 "
                                      "peaks</title>"));
        // A PDF file starts with the %PDF signature.
        QVERIFY(readAll(pdf).startsWith("%PDF"));
        // The folder "none" does not exist, so saving into it must throw Exception rather than
        // fail quietly.
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 SaveRecordPlot(content, range, folder.filePath("none/r.png"),
                                                QSize(600, 300), TPlotFormat::Png));
    }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include after it is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TRecordPlotTest)
#include "RecordPlotTest.moc"

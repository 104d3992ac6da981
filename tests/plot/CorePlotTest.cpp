// The plot widget on the offscreen platform: wheel, box, pan and reset change
// the visible range as a person expects, the pointer reads the nearest point,
// a click picks one, and a changed collection is drawn afresh.
#include "CoreReadings.h"

#include "ui/plot/CorePlot.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <memory>

namespace {

// Keys of the two cores that Show loads; the pick signal reports them back.
constexpr int32_t KeyA = 1000;
constexpr int32_t KeyB = 2000;

// A wheel turned by `notches` over `at`.
void Wheel(QWidget* widget, QPointF at, int notches, Qt::KeyboardModifiers modifiers = {})
{
    // One notch is 120 units of angle delta, and a negative count turns the wheel the other way.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the new range can be read right after the call.
    QApplication::sendEvent(widget, &event);
}

// Press, two moves and release. The midpoint move makes the widget see motion with the button held
// before the final position.
void Drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint to,
          Qt::KeyboardModifiers modifiers = {})
{
    QTest::mousePress(widget, button, modifiers, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, button, modifiers, to);
}

} // namespace

class TCorePlotTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_plot, so the plot, which keeps a pointer to this collection, is destroyed
    // first.
    std::unique_ptr<TECMData> m_data;
    std::unique_ptr<TCorePlot> m_plot;

    // A reading every centimetre over one metre, and a second core beside it.
    void Show()
    {
        // Core A's currents cycle through 1 to 10, while core B sits level at 20. B is offset by
        // half a centimetre, so no position of the two cores coincides.
        m_data = std::make_unique<TECMData>();
        std::vector<TReading> a;
        std::vector<TReading> b;
        for (int i = 0; i <= 100; ++i) {
            a.push_back({0.01 * i, 1.0 + (i % 10)});
            b.push_back({0.01 * i + 0.005, 20.0});
        }
        // Both cores arrive in one concatenated dump.
        m_data->LoadDump(CoreDump("A", KeyA, a) + CoreDump("B", KeyB, b));
        m_plot = std::make_unique<TCorePlot>();
        m_plot->resize(600, 300);
        m_plot->SetData(m_data.get());
        m_plot->SetPrimary(KeyA);
        m_plot->show();
        // Waiting for exposure gives the widget its final size, so PlotArea and ToWidget map with
        // the real layout.
        QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    }
    // Rounds the mapped data point to a whole pixel, which is why later checks allow one or two
    // pixels of slack.
    QPoint At(double x, double y) const { return m_plot->ToWidget({x, y}).toPoint(); }

private slots:
    void cleanup()
    {
        // The plot goes before the data it points to; cleanup runs after every test slot.
        m_plot.reset();
        m_data.reset();
    }

    void wheelZoomsPositionAroundThePointer()
    {
        Show();
        const TPlotRange full = m_plot->VisibleRange();
        QCOMPARE(full.XMin, 0.0);
        QCOMPARE(full.XMax, 1.0);
        QVERIFY(!m_plot->IsZoomed());

        const QPointF pointer = m_plot->ToWidget({0.25, 5});
        Wheel(m_plot.get(), pointer, 2);
        const TPlotRange zoomed = m_plot->VisibleRange();
        QVERIFY(m_plot->IsZoomed());
        // Two notches scale the width by 0.8 squared: 1.0 * 0.64 = 0.64.
        QCOMPARE(zoomed.Width(), 0.64);
        // The position under the pointer stays under it; currents keep their range.
        QCOMPARE(m_plot->ToWidget({0.25, 5}).x(), pointer.x());
        QCOMPARE(zoomed.YMin, full.YMin);
        QCOMPARE(zoomed.YMax, full.YMax);

        // Two notches back undo it: 0.64 / 0.64 = 1.0.
        Wheel(m_plot.get(), pointer, -2);
        QCOMPARE(m_plot->VisibleRange().Width(), 1.0);

        // With Ctrl the wheel zooms the currents.
        Wheel(m_plot.get(), pointer, 1, Qt::ControlModifier);
        // One Ctrl notch scales only the height, by 0.8, and leaves the width at 1.0.
        QCOMPARE(m_plot->VisibleRange().Height(), 0.8 * full.Height());
        QCOMPARE(m_plot->VisibleRange().Width(), 1.0);
    }

    void boxZoomsIntoItsRangeAndDoubleClickShowsAll()
    {
        Show();
        const TPlotRange full = m_plot->VisibleRange();
        Drag(m_plot.get(), Qt::LeftButton, At(0.2, 8), At(0.4, 3));
        TPlotRange box = m_plot->VisibleRange();
        // One pixel expressed in metres; the box edges may miss by up to two pixels because At
        // rounds.
        const double pixel = full.Width() / m_plot->PlotArea().width();
        QVERIFY(qAbs(box.XMin - 0.2) < 2 * pixel && qAbs(box.XMax - 0.4) < 2 * pixel);
        const double pixelY = full.Height() / m_plot->PlotArea().height();
        QVERIFY(qAbs(box.YMin - 3) < 2 * pixelY && qAbs(box.YMax - 8) < 2 * pixelY);

        // A double click anywhere restores the full range and clears the zoomed state.
        QTest::mouseDClick(m_plot.get(), Qt::LeftButton, {}, At(0.3, 5));
        QCOMPARE(m_plot->VisibleRange(), full);
        QVERIFY(!m_plot->IsZoomed());

        // A flat box picks positions only.
        const QPoint from = At(0.5, 5);
        // The box is 120 pixels wide but only 2 tall, which the widget takes as a zoom on
        // positions alone.
        Drag(m_plot.get(), Qt::LeftButton, from, from + QPoint(120, 2));
        box = m_plot->VisibleRange();
        QVERIFY(box.Width() < 0.5);
        QCOMPARE(box.YMin, full.YMin);
        QCOMPARE(box.YMax, full.YMax);

        // Home resets exactly as the double click did.
        QTest::keyClick(m_plot.get(), Qt::Key_Home);
        QCOMPARE(m_plot->VisibleRange(), full);
    }

    void panWithTheOtherButtonOrAModifier()
    {
        Show();
        const TPlotRange full = m_plot->VisibleRange();
        const double pixel = full.Width() / m_plot->PlotArea().width();
        const QPoint start = At(0.5, 5);
        // Dragging right by 100 pixels moves the view 100 pixels' worth to the left, so the data
        // follows the pointer; width and currents stay.
        Drag(m_plot.get(), Qt::RightButton, start, start + QPoint(100, 0));
        TPlotRange moved = m_plot->VisibleRange();
        QVERIFY(qAbs(moved.XMin - (full.XMin - 100 * pixel)) < 1e-9);
        QCOMPARE(moved.Width(), full.Width());
        QCOMPARE(moved.YMin, full.YMin);

        // Shift with the left button also pans, and 100 pixels back returns XMin to where it
        // began.
        Drag(m_plot.get(), Qt::LeftButton, start, start + QPoint(-100, 0), Qt::ShiftModifier);
        moved = m_plot->VisibleRange();
        QVERIFY(qAbs(moved.XMin - full.XMin) < 1e-9);

        // A middle-button drag 40 pixels down raises YMin by 40 pixels' worth of current.
        Drag(m_plot.get(), Qt::MiddleButton, start, start + QPoint(0, 40));
        const double pixelY = full.Height() / m_plot->PlotArea().height();
        QVERIFY(qAbs(m_plot->VisibleRange().YMin - (full.YMin + 40 * pixelY)) < 1e-9);
    }

    void aNewCoreIsShownWholeAndUnitsKeepTheZoom()
    {
        Show();
        Wheel(m_plot.get(), At(0.5, 5), 3);
        const TPlotRange zoomed = m_plot->VisibleRange();
        // Adding an overlay keeps the zoom the user set.
        m_plot->SetOverlays({KeyB});
        QCOMPARE(m_plot->VisibleRange(), zoomed);
        m_plot->SetMetric(false);
        // Switching to feet multiplies both ends of the visible range by 3.28084.
        QCOMPARE(m_plot->VisibleRange().XMin, zoomed.XMin * 3.28084);
        QCOMPARE(m_plot->VisibleRange().XMax, zoomed.XMax * 3.28084);
        m_plot->SetMetric(true);
        // A different primary core is shown whole, so the zoom is dropped.
        m_plot->SetPrimary(KeyB);
        QVERIFY(!m_plot->IsZoomed());
    }

    void pointerReadsTheNearestPointAndAClickPicksOne()
    {
        Show();
        m_plot->SetOverlays({KeyB});
        QTest::mouseMove(m_plot.get(), At(0.30, 1.2));
        // Reading 30 lies at 0.30 m with current 1 + (30 % 10) = 1.0; the readout counts points
        // from 1, so it says point 31.
        QCOMPARE(m_plot->ReadoutText(), QStringLiteral("A, point 31: 0.300 m, 1.000 \u00B5A"));
        // Over the other core's level line the reading is that core's.
        QTest::mouseMove(m_plot.get(), At(0.605, 19.8));
        // B's reading 60 lies at 0.60 + 0.005 m, shown 1-based as point 61 at level 20.
        QCOMPARE(m_plot->ReadoutText(), QStringLiteral("B, point 61: 0.605 m, 20.000 \u00B5A"));

        QSignalSpy picked(m_plot.get(), &TCorePlot::PointPicked);
        // A click picks from the selected core even next to another, once
        // it cannot be the first of a double click.
        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, At(0.605, 19.8));
        // The pick arrives only after the double-click interval, so QTRY_COMPARE polls until it
        // does. It comes from A even though the pointer sits on B's line.
        QTRY_COMPARE(picked.count(), 1);
        // The signal carries the core key first and the reading index second; near 0.605 m, A's
        // index may round anywhere from 58 to 62.
        QCOMPARE(picked.front().at(0).toInt(), KeyA);
        QVERIFY(picked.front().at(1).toInt() >= 58 && picked.front().at(1).toInt() <= 62);
        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, At(0.42, 3.0));
        QTRY_COMPARE(picked.count(), 2);
        // At 0.42 m, A's reading 42 has current 1 + 2 = 3.0, so the pick lands on it exactly;
        // picking does not zoom.
        QCOMPARE(picked.back().at(1).toInt(), 42);
        QVERIFY(!m_plot->IsZoomed());

        // Leaving the widget clears the readout.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(m_plot.get(), &leave);
        QCOMPARE(m_plot->ReadoutText(), QString());
    }

    // Clicks on the axes, their labels or the margins pick nothing, and a
    // double click shows everything without picking.
    void onlyClicksInTheDataAreaPick()
    {
        Show();
        QSignalSpy picked(m_plot.get(), &TCorePlot::PointPicked);
        const QRectF area = m_plot->PlotArea();
        // A point in the left axis labels, one below the area and one in the right margin, each
        // outside PlotArea as the next check confirms.
        const QPoint onAxisLabels(int(area.left()) - 10, int(At(0.0, 1.0).y()));
        const QPoint belowArea(int(At(0.5, 1.0).x()), int(area.bottom()) + 8);
        const QPoint rightMargin(int(area.right()) + 4, int(At(1.0, 1.0).y()));
        for (const QPoint& outside : {onAxisLabels, belowArea, rightMargin}) {
            QVERIFY(!area.contains(outside));
            QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, outside);
        }
        // A press inside that ends outside is no click on a point either.
        QTest::mousePress(m_plot.get(), Qt::LeftButton, {}, At(0.98, 2.0));
        // The press is inside the area but the release is in the margin.
        QTest::mouseRelease(m_plot.get(), Qt::LeftButton, {}, rightMargin);

        Wheel(m_plot.get(), At(0.5, 5), 2);
        QVERIFY(m_plot->IsZoomed());
        QTest::mouseDClick(m_plot.get(), Qt::LeftButton, {}, At(0.42, 3.0));
        QVERIFY(!m_plot->IsZoomed());
        // The wait outlasts the double-click interval, so any delayed pick would have arrived
        // before the count is read.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        QCOMPARE(picked.count(), 0);

        QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, At(0.42, 3.0));
        QTRY_COMPARE(picked.count(), 1);
        QCOMPARE(picked.front().at(1).toInt(), 42);
    }

    // Over a stretch of missing readings the readout names them.
    void readoutNamesMissingReadings()
    {
        // Core G misses reading 20 alone and readings 50 to 59 as a run, so two gaps are expected.
        m_data = std::make_unique<TECMData>();
        std::vector<TReading> readings;
        for (int i = 0; i <= 100; ++i)
            readings.push_back(
                {0.01 * i, i == 20 || (i >= 50 && i < 60) ? kMissing : 1.0 + (i % 10)});
        m_data->LoadDump(CoreDump("G", KeyA, readings));
        m_plot = std::make_unique<TCorePlot>();
        m_plot->resize(600, 300);
        m_plot->SetData(m_data.get());
        m_plot->SetPrimary(KeyA);
        m_plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
        QCOMPARE(m_plot->Gaps().size(), size_t(2));

        QTest::mouseMove(m_plot.get(), At(0.545, 5.0));
        // The run 50 to 59, shown 1-based, spans from the drawn reading before it (49, at 0.490 m)
        // to the one after it (60, at 0.600 m).
        QCOMPARE(m_plot->ReadoutText(),
                 QStringLiteral("G, points 51 to 60 miss a reading, 0.490 to 0.600 m"));
        QTest::mouseMove(m_plot.get(), At(0.20, 5.0));
        // A single missing reading spans from its neighbours, 0.190 to 0.210 m.
        QCOMPARE(m_plot->ReadoutText(),
                 QStringLiteral("G, point 21 misses a reading, 0.190 to 0.210 m"));
        QTest::mouseMove(m_plot.get(), At(0.30, 1.2));
        QCOMPARE(m_plot->ReadoutText(), QStringLiteral("G, point 31: 0.300 m, 1.000 \u00B5A"));
    }

    void aChangedCollectionIsDrawnAfresh()
    {
        Show();
        // grab paints the widget into a pixmap, so before and after can be compared pixel by
        // pixel.
        const QImage before = m_plot->grab().toImage();
        m_data->Clear();
        m_data->LoadDump(CoreDump("A", KeyA, {{0, 50}, {1, 50}}));
        // The plot is told only to repaint; the new level line has to come from reading the
        // collection again.
        m_plot->update();
        const QImage after = m_plot->grab().toImage();
        QVERIFY(before != after);
        // The new level line is there, a pixel up or down.
        const QPoint line = At(0.5, 50);
        // Three rows are searched because the line may fall a pixel off after rounding; grey below
        // 200 counts as dark.
        int darkest = 255;
        for (int dy : {-1, 0, 1})
            darkest = std::min(darkest, qGray(after.pixel(line + QPoint(0, dy))));
        QVERIFY(darkest < 200);

        // Taking the collection away leaves an empty plot, not the old picture.
        m_plot->SetData(nullptr);
        // With no collection there is nothing to build series from.
        QVERIFY(m_plot->Content().Series().empty());
        QVERIFY(m_plot->grab().toImage() != after);
    }
};

QTEST_MAIN(TCorePlotTest)
#include "CorePlotTest.moc"

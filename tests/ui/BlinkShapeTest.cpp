// The indicator animation: its colours, the ramp that carries on from step to
// step, the two-colour blink, and the timer it takes over and gives back.
#include "UiTestEnvironment.h"

#include "ui/main/Application.h"
#include "ui/widgets/BlinkShape.h"
#include "ui/widgets/ShapeCircle.h"

#include <QImage>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <set>
#include <vector>

// Each slot gives TBlinkShape its own QTimer and TShapeCircle. It drives the animation either by
// calling vOnTimer directly or by firing the timer's timeout signal, then reads back the colour,
// mark, tooltip and pixels painted on the shape.
class TBlinkShapeTest : public QObject
{
    Q_OBJECT

private slots:
    void coloursAreTheDesignedOnes()
    {
        // The eight ramp colours, in order, for steps 1 to 8.
        const QRgb ramp[] = {0xFFFFE5, 0xFFF7BC, 0xFEE391, 0xFEC44F,
                             0xFE9921, 0xEC7010, 0xCC3E02, 0x8C2504};
        for (int step = 1; step <= 8; ++step)
            QCOMPARE(TBlinkShape::iRampColour(step), QColor(ramp[step - 1]));
        // Steps outside 1 to 8, whether negative, zero or too high, fall back to the first ramp
        // colour.
        for (int step : {-5, 0, 9, 100})
            QCOMPARE(TBlinkShape::iRampColour(step), QColor(0xFFFFE5));
        QCOMPARE(TBlinkShape::iToggleColour(true), QColor(0x8C2504));
        QCOMPARE(TBlinkShape::iToggleColour(false), QColor(0xFFFFFF));
        QCOMPARE(TBlinkShape::IdleColour, QColor(0x7D8B98));
        QCOMPARE(TBlinkShape::PassedColour, QColor(0x848B27));
        QCOMPARE(TBlinkShape::FailedColour, QColor(0x8B3B27));
    }

    void takesOverTheTimerAndGivesItBack()
    {
        QTimer timer;
        TShapeCircle shape;
        int oldTicks = 0;
        connect(&timer, &QTimer::timeout, [&] { ++oldTicks; });
        timer.setInterval(500);
        {
            // Construction starts the timer at 250 ms, whatever interval it had before (500 here).
            TBlinkShape blink(&timer);
            QVERIFY(timer.isActive());
            QCOMPARE(timer.interval(), 250);
            blink.vSetShape(&shape);
            // Firing timeout by hand while blink exists must not reach the handler connected
            // earlier, so oldTicks stays 0.
            QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
            QCOMPARE(oldTicks, 0);
            // The first tick paints ramp step 1 on the shape.
            QCOMPARE(shape.Colour(), TBlinkShape::iRampColour(1));
        }
        // Leaving the scope destroys blink, which stops the timer.
        QVERIFY(!timer.isActive());
        ResetShape(&shape);
        // A timeout after destruction leaves the reset shape idle, so blink's handling is gone
        // with it.
        QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
        QCOMPARE(shape.Colour(), TBlinkShape::IdleColour);
    }

    void rampCyclesThroughEightColoursAndCarriesOn()
    {
        QTimer timer;
        TShapeCircle shape;
        TShapeCircle next;
        TBlinkShape blink(&timer);
        blink.vSetShape(&shape);
        // tick % 8 + 1 wraps the ramp: ticks 0 to 7 give steps 1 to 8, tick 8 gives step 1 and
        // tick 9 gives step 2.
        for (int tick = 0; tick < 10; ++tick) {
            blink.vOnTimer();
            QCOMPARE(shape.Colour(), TBlinkShape::iRampColour(tick % 8 + 1));
        }
        // Finishing paints the passed colour over whatever ramp step was showing.
        blink.vFinish(true);
        QCOMPARE(shape.Colour(), TBlinkShape::PassedColour);
        // The next step's indicator goes on from where the ramp stood.
        blink.vSetShape(&next);
        blink.vOnTimer();
        // Ten ticks left the ramp at step 2, so the first tick on the new shape shows step 3.
        // Neither vFinish nor the change of shape resets the ramp position.
        QCOMPARE(next.Colour(), TBlinkShape::iRampColour(3));
    }

    void twoColourBlinkAlternates()
    {
        QTimer timer;
        TShapeCircle shape;
        TBlinkShape blink(&timer);
        // Step -1 selects the two-colour blink instead of the ramp.
        blink.vSetStep(-1);
        blink.vSetShape(&shape);
        std::vector<QRgb> seen;
        for (int tick = 0; tick < 4; ++tick) {
            blink.vOnTimer();
            seen.push_back(shape.Colour().rgb());
        }
        // Neighbouring ticks differ and every second tick repeats, so the blink has a period of
        // two.
        QVERIFY(seen[0] != seen[1]);
        QCOMPARE(seen[2], seen[0]);
        QCOMPARE(seen[3], seen[1]);
        const std::set<QRgb> both(seen.begin(), seen.end());
        QCOMPARE(both, (std::set<QRgb>{TBlinkShape::iToggleColour(true).rgb(),
                                       TBlinkShape::iToggleColour(false).rgb()}));
    }

    void finishPaintsOnceAndIdleTicksPaintNothing()
    {
        QTimer timer;
        TShapeCircle shape;
        TBlinkShape blink(&timer);
        // This shape is never handed to blink. Ticks and a finish with no shape set must leave it
        // in the idle colour given by the reset.
        ResetShape(&shape);
        blink.vOnTimer();
        blink.vFinish(false);
        QCOMPARE(shape.Colour(), TBlinkShape::IdleColour);

        blink.vSetShape(&shape);
        blink.vOnTimer();
        blink.vFinish(false);
        QCOMPARE(shape.Colour(), TBlinkShape::FailedColour);
        // vFinish lets go of the shape.
        QCOMPARE(blink.Shape(), nullptr);
        // With no shape held, a later tick and a passed finish leave the failed colour untouched.
        blink.vOnTimer();
        blink.vFinish(true);
        QCOMPARE(shape.Colour(), TBlinkShape::FailedColour);
    }

    // Passed and failed differ by more than hue: a tick or a cross is drawn
    // in the circle, and the indicator names it.
    void finishMarksTheOutcomeBesidesTheColour()
    {
        QTimer timer;
        TBlinkShape blink(&timer);
        TShapeCircle passed;
        TShapeCircle failed;
        TShapeCircle idle;
        for (TShapeCircle* shape : {&passed, &failed, &idle}) {
            // At 48 by 48 the 24 by 24 probe window from 12 to 35 lies inside the circle.
            shape->resize(48, 48);
            ResetShape(shape);
        }
        blink.vSetShape(&passed);
        blink.vFinish(true);
        blink.vSetShape(&failed);
        blink.vFinish(false);
        QCOMPARE(passed.Mark(), TShapeCircle::TMark::Passed);
        QCOMPARE(failed.Mark(), TShapeCircle::TMark::Failed);
        QCOMPARE(idle.Mark(), TShapeCircle::TMark::None);
        QCOMPARE(passed.toolTip(), QString("Passed"));
        QCOMPARE(failed.accessibleName(), QString("Failed"));
        QCOMPARE(idle.toolTip(), QString());

        // White strokes on the coloured circle, different for each mark.
        auto whiteAt = [](TShapeCircle& shape) {
            // grab renders the widget as it would be painted, so the mark's strokes can be found
            // in the pixels.
            const QImage image = shape.grab().toImage();
            QSet<QPoint> white;
            for (int y = 12; y < 36; ++y)
                for (int x = 12; x < 36; ++x)
                    if (qGray(image.pixel(x, y)) > 230)
                        white.insert({x, y});
            return white;
        };
        QCOMPARE(whiteAt(idle).size(), 0);
        // More than 20 white pixels rules out a stray pixel or two passing for a mark.
        QVERIFY(whiteAt(passed).size() > 20);
        QVERIFY(whiteAt(failed).size() > 20);
        QVERIFY(whiteAt(passed) != whiteAt(failed));

        // Resetting clears the mark, the tooltip and the strokes, not only the colour.
        ResetShape(&passed);
        QCOMPARE(passed.Mark(), TShapeCircle::TMark::None);
        QCOMPARE(passed.toolTip(), QString());
        QCOMPARE(whiteAt(passed).size(), 0);
    }
};

// Expands to the test program's main for this class.
ECM_UI_TEST_MAIN(TBlinkShapeTest)
#include "BlinkShapeTest.moc"

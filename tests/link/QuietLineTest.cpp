#include "link/QuietLine.h"

#include "LinkTestSupport.h"
#include "link/ECMCommunicator.h"

#include <chrono>

namespace {

using namespace std::chrono;
using TMs = TFakeUnit::TMs;

const QByteArray BatteryReply =
    "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>";

// What a unit still sends of its memory after the program stopped reading:
// lines at the line rate, for about a second and a half.
QByteArray Tail()
{
    QByteArray tail;
    for (int i = 0; tail.size() < 2900; ++i)
        tail += QByteArray::number(0.001 * i, 'f', 3) + ", 1.5,  0, 8713925, 3\r\n";
    return tail + "End of memory!\r\n>";
}

class QuietLine : public LinkTest
{
};

TEST_F(QuietLine, QuietLineIsReadyAfterTheQuietTime)
{
    m_unit.Expect("A").Answer(BatteryReply);
    OpenAndStart();
    const auto start = steady_clock::now();
    qint64 dropped = -1;
    EXPECT_TRUE(bWaitForQuietLine(*m_port, milliseconds(300), milliseconds(5000),
                                  [&dropped](qint64 count) { dropped = count; }));
    EXPECT_GE(steady_clock::now() - start, milliseconds(300));
    EXPECT_EQ(dropped, 0);
    QString battery;
    QString temperature;
    EXPECT_TRUE(bReadBatteryTemp(*m_port, battery, temperature));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "A");
}

// The rest of a dump is read and dropped until it ends; the next command
// then gets its own reply, not the dump's ">".
TEST_F(QuietLine, WaitsUntilTheUnitHasSentItsLastByte)
{
    const QByteArray tail = Tail();
    m_unit.SetPacing(true);
    m_unit.Answer(tail).Expect("A").Answer(BatteryReply);
    OpenAndStart();
    qint64 dropped = 0;
    int passes = 0;
    EXPECT_TRUE(
        bWaitForQuietLine(*m_port, milliseconds(500), milliseconds(30000), [&](qint64 count) {
            EXPECT_GE(count, dropped);
            dropped = count;
            ++passes;
        }));
    EXPECT_EQ(dropped, tail.size());
    // The window repaints between reads, several times a second.
    EXPECT_GE(passes, 10);
    QString battery;
    QString temperature;
    EXPECT_TRUE(bReadBatteryTemp(*m_port, battery, temperature));
    EXPECT_EQ(battery, "5.9 ");
    EXPECT_EQ(temperature, "12.1 ");
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "A");
    EXPECT_EQ(m_unit.Failure(), "");
}

TEST_F(QuietLine, GivesUpAtTheLimitWhileTheUnitStillSends)
{
    m_unit.SetPacing(true);
    m_unit.Flood(20000, '0');
    OpenAndStart();
    const auto start = steady_clock::now();
    EXPECT_FALSE(bWaitForQuietLine(*m_port, milliseconds(500), milliseconds(1000)));
    const auto took = steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(1000));
    EXPECT_LT(took, milliseconds(5000));
    FinishUnit();
    // Nothing was sent to the unit, and a later wait starts afresh.
    EXPECT_EQ(m_unit.Received(), "");
}

TEST_F(QuietLine, ClosedPortIsNotReady)
{
    OpenAndStart();
    m_port->bClose();
    EXPECT_FALSE(bWaitForQuietLine(*m_port, milliseconds(100), milliseconds(1000)));
}

} // namespace

#include "LinkTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono;
using TMs = TFakeUnit::TMs;

const QString BaudLine = InfoLine(112, "Baud Rate Changed: 19200");

milliseconds elapsedSince(steady_clock::time_point start)
{
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

} // namespace

using SerialPort = LinkTest;

TEST_F(SerialPort, OpenAndCloseAreLogged)
{
    const QString path = m_unit.PortPath();
    EXPECT_FALSE(m_port->bIsOpen());
    EXPECT_TRUE(m_port->bClose());
    EXPECT_TRUE(m_port->bOpen(path));
    EXPECT_TRUE(m_port->bIsOpen());
    // Already open: the device stays the one opened first.
    EXPECT_TRUE(m_port->bOpen("ttyECMNoSuchDevice"));
    EXPECT_TRUE(m_port->bTxChar('x'));
    EXPECT_TRUE(m_port->bClose());
    EXPECT_FALSE(m_port->bIsOpen());
    m_unit.Finish();
    EXPECT_EQ(m_unit.Received(), "x");
    EXPECT_EQ(
        Lines(),
        QStringList({BaudLine, InfoLine(85, "Closing Port"), InfoLine(66, "Opening Port: " + path),
                     InfoLine(66, "Opening Port: ttyECMNoSuchDevice"),
                     TraceLine("TSerialPort::bTxChar", ":SND>>:x"), InfoLine(85, "Closing Port"),
                     InfoLine(29, "Finished With Serial Port.")}));
}

TEST_F(SerialPort, OpenFailureIsLoggedWithTheReason)
{
    EXPECT_FALSE(m_port->bOpen("ttyECMNoSuchDevice"));
    EXPECT_FALSE(m_port->bIsOpen());

    // The fake's port, already held by another program.
    TComPort other;
    other.SetDeviceName(m_unit.PortPath());
    other.Open();
    EXPECT_FALSE(m_port->bOpen(m_unit.PortPath()));

    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[2].startsWith(ErrorLine(77, "Failed To OpenttyECMNoSuchDevice: Port "
                                                  "/dev/ttyECMNoSuchDevice does not exist (")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[4].startsWith(ErrorLine(77, "Failed To Open" + m_unit.PortPath() + ": Port " +
                                                      m_unit.PortPath() +
                                                      " is in use by another program (")))
        << lines[4].toStdString();
}

TEST_F(SerialPort, ClosedPortDoesNothing)
{
    std::array<char, 8> buffer;
    buffer.fill('Q');
    char out = 'Q';
    EXPECT_EQ(m_port->iRxInput(buffer.data(), 8), 0u);
    EXPECT_EQ(m_port->iRxFlush(), 0u);
    EXPECT_EQ(m_port->iRxNumChars(buffer.data(), 4, 100), 0u);
    EXPECT_FALSE(m_port->bRxUntilChar('>', buffer.data(), 8, 100));
    EXPECT_FALSE(m_port->bRxUntilChar(">", out, 100));
    EXPECT_FALSE(m_port->bWaitForChar('>', 100));
    EXPECT_FALSE(m_port->bTxChar('H'));
    EXPECT_FALSE(m_port->bTxString("H"));
    EXPECT_EQ(std::string(buffer.data(), 8), "QQQQQQQQ");
    EXPECT_EQ(out, 'Q');
    EXPECT_EQ(Lines(), QStringList({BaudLine, InfoLine(29, "Finished With Serial Port.")}));
}

TEST_F(SerialPort, SendsAndTracesCharactersAndText)
{
    OpenAndStart();
    EXPECT_TRUE(m_port->bTxChar('H'));
    EXPECT_TRUE(m_port->bTxString(QString::fromUtf8("33R71 \xC3\xA9")));
    EXPECT_TRUE(m_port->bTxChar('\xB0'));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "H33R71 \xE9\xB0");
    EXPECT_EQ(Traces(),
              QStringList(
                  {TraceLine("TSerialPort::bTxChar", ":SND>>:H"),
                   TraceLine("TSerialPort::bTxString", QString::fromUtf8(":SND>>:33R71 \xC3\xA9")),
                   TraceLine("TSerialPort::bTxChar", QString::fromUtf8(":SND>>:\xC2\xB0"))}));
}

// The buffer form of bRxUntilChar on fixed inputs.
struct UntilCase
{
    const char* name;
    QByteArray input;
    char wanted;
    unsigned capacity;
    bool found;
    QByteArray stored;
    const char* trace;
};

void PrintTo(const UntilCase& c, std::ostream* os)
{
    *os << c.name;
}

class SerialPortUntil : public LinkTest, public ::testing::WithParamInterface<UntilCase>
{
};

TEST_P(SerialPortUntil, StoresTracesAndEnds)
{
    const UntilCase& c = GetParam();
    m_unit.Answer(c.input);
    OpenAndStart();
    std::array<char, 300> buffer;
    buffer.fill('Q');
    const auto start = steady_clock::now();
    EXPECT_EQ(m_port->bRxUntilChar(c.wanted, buffer.data(), c.capacity, 300), c.found);
    // Only a wait that neither found its character nor filled its buffer lasts the time-out.
    if (c.found || c.stored.size() == c.capacity - 1)
        EXPECT_LT(elapsedSince(start), milliseconds(300));
    else
        EXPECT_GE(elapsedSince(start), milliseconds(300));
    EXPECT_EQ(QByteArray(buffer.data(), c.stored.size() + 2), c.stored + '\0' + 'Q');
    EXPECT_EQ(m_port->RxText(), QString::fromLatin1(c.trace).mid(7));
    EXPECT_EQ(Traces(), QStringList(TraceLine("TSerialPort::bRxUntilChar", c.trace)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPortUntil,
    ::testing::Values(UntilCase{"Prompt", "OK\r\n>", '>', 250, true, "OK\r\n>",
                                ":<<RCV:OK<0x0D><0x0A>>"},
                      UntilCase{"StopsAtWanted", "ab]cd]", ']', 250, true, "ab]", ":<<RCV:ab]"},
                      UntilCase{"Silent", "", '>', 250, false, "", ":<<RCV:"},
                      UntilCase{"CapacityEnds", "abcdef", '>', 4, false, "abc", ":<<RCV:abc"},
                      UntilCase{"WantedBeyondCapacity", "abc>", '>', 4, false, "abc", ":<<RCV:abc"},
                      UntilCase{"Rendering", QByteArray("\x7F\x80\x00 \x1F\xFF~\n", 8), '\n', 250,
                                true, QByteArray("\x7F\x80\x00 \x1F\xFF~\n", 8),
                                ":<<RCV:\x7F<0x80><0x00> <0x1F><0xFF>~<0x0A>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialPort, SetFormReturnsTheByteThatEndedIt)
{
    m_unit.Answer("ab>cd");
    OpenAndStart();
    char out = 0;
    EXPECT_TRUE(m_port->bRxUntilChar("]>", out, 1000));
    EXPECT_EQ(out, '>');
    // Another byte than the wanted one does not end the wait.
    EXPECT_FALSE(m_port->bWaitForChar('!', 200));
    // Nothing came: no trace line.
    EXPECT_FALSE(m_port->bWaitForChar('!', 100));
    EXPECT_EQ(Traces(), QStringList({TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:ab>"),
                                     TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:cd")}));
}

TEST_F(SerialPort, NumCharsReadsACountOrWhatCameInTime)
{
    m_unit.Answer("0123456789AB");
    OpenAndStart();
    std::array<char, 32> buffer;
    buffer.fill('Q');
    EXPECT_EQ(m_port->iRxNumChars(buffer.data(), 5, 1000), 5u);
    EXPECT_EQ(QByteArray(buffer.data(), 7), QByteArray("01234\0Q", 7));
    const auto start = steady_clock::now();
    EXPECT_EQ(m_port->iRxNumChars(buffer.data(), 17, 300), 7u);
    EXPECT_GE(elapsedSince(start), milliseconds(300));
    EXPECT_EQ(QByteArray(buffer.data(), 8), QByteArray("56789AB\0", 8));
    EXPECT_EQ(Traces(), QStringList({TraceLine("TSerialPort::iRxNumChars", ":<<RCV:01234"),
                                     TraceLine("TSerialPort::iRxNumChars", ":<<RCV:56789AB")}));
}

// One hook for every wait: it runs while a long line streams in at the
// unit's pace and while the line is silent, a nested hook stands in for the
// outer one, and the bytes and trace are those of a receive without a hook.
TEST_F(SerialPort, WaitHookRunsWhileBytesStreamAndWhileTheLineIsSilent)
{
    // About 100 ms at 19200 baud.
    const QByteArray line = QByteArray(190, 'a') + '\n';
    m_unit.SetPacing(true);
    m_unit.Answer(line);
    OpenAndStart();
    std::array<char, 300> buffer{};
    int outer = 0;
    int inner = 0;
    {
        const TSerialPort::TWaitHook live(*m_port, [&outer] { ++outer; });
        ASSERT_TRUE(m_port->bRxUntilChar('\n', buffer.data(), 300, 5000));
        // Every WaitHookStep (10 ms) of about 100 ms; a loaded machine may
        // see fewer, never none.
        const int streaming = outer;
        EXPECT_GE(streaming, 3);
        EXPECT_FALSE(m_port->bWaitForChar('>', 300));
        EXPECT_GE(outer - streaming, 5);
        {
            const TSerialPort::TWaitHook nested(*m_port, [&inner] { ++inner; });
            const int before = outer;
            EXPECT_FALSE(m_port->bWaitForChar('>', 200));
            EXPECT_EQ(outer, before);
            EXPECT_GE(inner, 3);
        }
        const int before = outer;
        EXPECT_FALSE(m_port->bWaitForChar('>', 200));
        EXPECT_GT(outer, before);
    }
    const int after = outer;
    EXPECT_FALSE(m_port->bWaitForChar('>', 100));
    EXPECT_EQ(outer, after);
    EXPECT_EQ(QByteArray(buffer.data()), line);
    EXPECT_EQ(Traces(), QStringList{TraceLine("TSerialPort::bRxUntilChar",
                                              ":<<RCV:" + QString(190, u'a') + "<0x0A>")});
}

// A dialog of another window, opened while the window takes its events in a
// receive, holds the receive until it closes: the unit was not silent then,
// and what it sent meanwhile is read, not taken for a time-out.
TEST_F(SerialPort, TimeTheWaitHookHoldsIsNotTheUnitsSilence)
{
    m_unit.Delay(milliseconds(300)).Answer("abc>").Delay(milliseconds(300)).Answer("de");
    OpenAndStart();
    int calls = 0;
    const TSerialPort::TWaitHook live(*m_port, [&calls] {
        if (++calls == 1)
            std::this_thread::sleep_for(milliseconds(1500));
    });
    std::array<char, 16> buffer{};
    EXPECT_TRUE(m_port->bRxUntilChar('>', buffer.data(), 16, 500));
    EXPECT_EQ(QByteArray(buffer.data()), "abc>");
    calls = 0;
    EXPECT_EQ(m_port->iRxNumChars(buffer.data(), 2, 500), 2u);
    EXPECT_EQ(QByteArray(buffer.data()), "de");
    // Silence is still silence once the hook lets go.
    EXPECT_FALSE(m_port->bWaitForChar('>', 200));
}

// A window whose every pass through its events is slow (a heavy repaint)
// must not stretch a wait on a silent unit: nothing came while the hook ran,
// so its time is the unit's silence like any other.
TEST_F(SerialPort, SlowWaitHookOnASilentLineDoesNotStretchTheTimeLimit)
{
    OpenAndStart();
    const TSerialPort::TWaitHook live(*m_port,
                                      [] { std::this_thread::sleep_for(milliseconds(500)); });
    std::array<char, 16> buffer{};
    const struct
    {
        const char* what;
        std::function<bool()> wait;
    } cases[] = {
        {"bRxUntilChar", [&] { return m_port->bRxUntilChar('>', buffer.data(), 16, 300); }},
        {"iRxNumChars", [&] { return m_port->iRxNumChars(buffer.data(), 4, 300) != 0; }},
        {"bWaitForChar", [&] { return m_port->bWaitForChar('>', 300); }},
    };
    for (const auto& c : cases) {
        const auto start = steady_clock::now();
        EXPECT_FALSE(c.wait()) << c.what;
        // About 300 ms and one pass of the hook; every pass counted out would
        // make it nine passes, over 4 s.
        EXPECT_LT(elapsedSince(start), milliseconds(2500)) << c.what;
    }
}

TEST_F(SerialPort, InputTakesWhatWaitsLeavingTwoBelowCapacity)
{
    struct Case
    {
        int waiting;
        unsigned capacity;
        unsigned stored;
    };
    for (const Case c : {Case{501, 500, 498}, Case{500, 500, 500}, Case{3, 500, 3}}) {
        TFakeUnit unit;
        TLogFile log;
        TSerialPort port(&log);
        ASSERT_TRUE(port.bOpen(unit.PortPath()));
        unit.Answer(QByteArray(c.waiting, 'w')).Start();
        ASSERT_TRUE(unit.WaitPending(c.waiting));
        std::array<char, 600> buffer;
        buffer.fill('Q');
        EXPECT_EQ(port.iRxInput(buffer.data(), c.capacity), c.stored) << c.waiting;
        EXPECT_EQ(buffer[c.stored], 'Q') << "no terminating zero";
        EXPECT_EQ(port.RxText(), QString(int(c.stored), u'w'));
    }
}

TEST_F(SerialPort, FlushDropsWhatWaitsAndTracesIt)
{
    m_unit.Answer("stale\r\n");
    OpenAndStart();
    ASSERT_TRUE(m_unit.WaitPending(7));
    EXPECT_EQ(m_port->iRxFlush(), 7u);
    EXPECT_EQ(m_port->iRxFlush(), 0u);
    EXPECT_EQ(Traces(),
              QStringList(TraceLine("TSerialPort::iRxInput", ":<<RCV:stale<0x0D><0x0A>")));
}

TEST_F(SerialPort, AbortRefusesSendsAndStopsReceivesAtOnce)
{
    m_unit.Answer("waiting>");
    OpenAndStart();
    ASSERT_TRUE(m_unit.WaitPending(8));
    m_port->vAbort();
    EXPECT_TRUE(m_port->bAborted());
    std::array<char, 32> buffer{};
    char out = 0;
    const auto start = steady_clock::now();
    EXPECT_FALSE(m_port->bTxChar('*'));
    EXPECT_FALSE(m_port->bTxString("33R71"));
    EXPECT_FALSE(m_port->bRxUntilChar('>', buffer.data(), 32, 2000));
    EXPECT_EQ(m_port->iRxNumChars(buffer.data(), 4, 2000), 0u);
    EXPECT_FALSE(m_port->bRxUntilChar(">", out, 2000));
    EXPECT_FALSE(m_port->bWaitForChar('>', 2000));
    EXPECT_LT(elapsedSince(start), milliseconds(1000));
    // The flush does not look at the flag.
    EXPECT_EQ(m_port->iRxFlush(), 8u);
    // Without a command exchange around them the flag stays until cleared.
    EXPECT_TRUE(m_port->bAborted());
    m_port->vClearAbort();
    EXPECT_TRUE(m_port->bTxChar('H'));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "H");
    EXPECT_EQ(Traces(), QStringList({TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:"),
                                     TraceLine("TSerialPort::iRxNumChars", ":<<RCV:"),
                                     TraceLine("TSerialPort::iRxInput", ":<<RCV:waiting>"),
                                     TraceLine("TSerialPort::bTxChar", ":SND>>:H")}));
}

TEST_F(SerialPort, AbortFromAnotherThreadEndsAWait)
{
    OpenAndStart();
    std::array<char, 32> buffer{};
    std::thread aborter([this] {
        std::this_thread::sleep_for(milliseconds(100));
        m_port->vAbort();
    });
    const auto start = steady_clock::now();
    EXPECT_FALSE(m_port->bRxUntilChar('>', buffer.data(), 32, 20000));
    aborter.join();
    EXPECT_LT(elapsedSince(start), milliseconds(5000));
}

TEST_F(SerialPort, VanishedDeviceEndsTheReceiveAtOnceAndClosesThePort)
{
    // The unit sends part of a line, then the device disappears.
    m_unit.Answer("part").Delay(TMs(500)).HangUp();
    OpenAndStart();
    std::array<char, 300> buffer{};
    TRxResult rx;
    const auto start = steady_clock::now();
    EXPECT_FALSE(m_port->bRxUntilChar('\n', buffer.data(), 300, 20000, &rx));
    // Half a second of waiting for the line, then the failure, not the deadline.
    EXPECT_LT(elapsedSince(start), milliseconds(2500));
    EXPECT_EQ(rx.End, reDeviceError);
    EXPECT_EQ(rx.DeviceError, "Read failed: the device was disconnected");
    EXPECT_EQ(QByteArray(buffer.data(), int(rx.Stored)), "part");
    EXPECT_FALSE(m_port->bIsOpen());
    EXPECT_TRUE(m_port->bFailed());
    EXPECT_EQ(m_port->PortFailure(), "Read failed: the device was disconnected");
    // Outside any exchange.
    EXPECT_EQ(m_port->FailedExchange(), "");
    // Closed: nothing more is tried on the dead handle.
    EXPECT_EQ(m_port->iRxFlush(), 0u);
    EXPECT_FALSE(m_port->bTxChar('F'));
    const QStringList lines = Lines();
    const qsizetype error =
        lines.indexOf(ErrorLine(180, "Port Error: Read failed: the device was disconnected"));
    ASSERT_GE(error, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(error + 1), InfoLine(85, "Closing Port"));
    EXPECT_EQ(lines.filter("Port Error").size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("SND>>").isEmpty());
}

// Every way of talking to the unit ends within moments of the device going
// away, however long it was prepared to wait, and leaves the port closed.
TEST_F(SerialPort, EveryOperationEndsPromptlyOnAVanishedDevice)
{
    struct Case
    {
        const char* name;
        std::function<void(TSerialPort&)> run;
    };
    const Case cases[] = {
        {"receive up to a character",
         [](TSerialPort& port) {
             std::array<char, 64> buffer{};
             EXPECT_FALSE(port.bRxUntilChar('>', buffer.data(), 64, 20000));
         }},
        {"receive until one of a set",
         [](TSerialPort& port) {
             char got = 0;
             EXPECT_FALSE(port.bRxUntilChar(QByteArrayView("]>"), got, 20000));
         }},
        {"wait for a character",
         [](TSerialPort& port) { EXPECT_FALSE(port.bWaitForChar('>', 20000)); }},
        {"receive a count",
         [](TSerialPort& port) {
             std::array<char, 64> buffer{};
             EXPECT_EQ(port.iRxNumChars(buffer.data(), 17, 20000), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeUnit unit;
        unit.Delay(TMs(300)).HangUp();
        ASSERT_TRUE(m_port->bOpen(unit.PortPath()));
        unit.Start();
        const auto start = steady_clock::now();
        c.run(*m_port);
        EXPECT_LT(elapsedSince(start), milliseconds(2300));
        EXPECT_FALSE(m_port->bIsOpen());
        EXPECT_EQ(m_port->PortFailure(), "Read failed: the device was disconnected");
    }

    // Gone while nobody was listening: the next flush or send finds out.
    for (const bool flushFirst : {true, false}) {
        SCOPED_TRACE(flushFirst ? "flush" : "send");
        TFakeUnit unit;
        unit.HangUp();
        ASSERT_TRUE(m_port->bOpen(unit.PortPath()));
        unit.Start();
        ASSERT_TRUE(unit.WaitDone());
        if (flushFirst)
            EXPECT_EQ(m_port->iRxFlush(), 0u);
        else
            EXPECT_FALSE(m_port->bTxChar('H'));
        EXPECT_FALSE(m_port->bIsOpen());
        EXPECT_TRUE(m_port->bFailed());
    }
}

TEST_F(SerialPort, CheckFindsAPortThatDiedBetweenExchanges)
{
    m_unit.Answer("kept").HangUp();
    EXPECT_FALSE(m_port->bCheckPort());
    OpenAndStart();
    ASSERT_TRUE(m_unit.WaitDone());
    EXPECT_FALSE(m_port->bCheckPort());
    EXPECT_FALSE(m_port->bIsOpen());
    EXPECT_TRUE(m_port->bFailed());
}

TEST_F(SerialPort, CheckTakesNothingFromAWorkingPort)
{
    m_unit.Answer("OK>");
    OpenAndStart();
    ASSERT_TRUE(m_unit.WaitDone());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_port->bCheckPort());
    std::array<char, 16> buffer{};
    EXPECT_TRUE(m_port->bRxUntilChar('>', buffer.data(), 16, 2000));
    EXPECT_STREQ(buffer.data(), "OK>");
    EXPECT_FALSE(m_port->bFailed());
}

// The port failed, and the device is back at the same name: opening it
// again takes the new device, without closing first.
TEST_F(SerialPort, OpenAfterAFailureReopens)
{
    TFakeUnit unit(TFakeUnit::AtStableLink);
    unit.HangUp().ComeBack();
    ASSERT_TRUE(m_port->bOpen(unit.PortPath()));
    unit.Start();
    ASSERT_TRUE(unit.WaitDone());
    ASSERT_TRUE(QFile::exists(unit.PortPath()));
    // Not noticed yet: the port counts as open until it is used.
    EXPECT_TRUE(m_port->bIsOpen());
    EXPECT_TRUE(m_port->bOpen(unit.PortPath()));
    EXPECT_TRUE(m_port->bIsOpen());
    EXPECT_FALSE(m_port->bFailed());
    EXPECT_TRUE(m_port->bTxChar('x'));
    unit.Finish();
    EXPECT_EQ(unit.Received(), "x");
    EXPECT_EQ(unit.Failure(), "");
    const QStringList lines = Lines();
    EXPECT_EQ(lines.filter("Port Error").size(), 1) << lines.join('\n').toStdString();
}

TEST_F(SerialPort, StalledWriteFailsTheNextSend)
{
    // The unit is never started, so it never reads: the terminal fills up.
    ASSERT_TRUE(m_port->bOpen(m_unit.PortPath()));
    EXPECT_TRUE(m_port->bTxString(QString(1 << 20, u'x')));
    const auto start = steady_clock::now();
    EXPECT_FALSE(m_port->bTxChar('y'));
    EXPECT_GE(elapsedSince(start), milliseconds(900));
    EXPECT_TRUE(Traces().filter("SND>>:y").isEmpty());
}

TEST_F(SerialPort, FloodWithoutEndStopsAtCapacity)
{
    m_unit.Flood(4 << 20);
    OpenAndStart();
    std::array<char, 300> buffer{};
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(m_port->bRxUntilChar('\n', buffer.data(), 300, 2000));
        EXPECT_EQ(qstrlen(buffer.data()), 299u);
        EXPECT_LE(m_port->iRxFlush(), 498u);
    }
}

// The port's end waits for its communication log only as long as the log
// gets on: a log on a stalled disk does not hold the program.
TEST(SerialPortEnd, WaitsForItsLogWithABound)
{
    QTemporaryDir dir;
    const QString stuck = dir.filePath("Communication.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(stuck).constData(), 0600), 0);
    auto log = std::make_unique<TLogFile>();
    log->Open(stuck);
    const auto start = steady_clock::now();
    {
        TSerialPort port(log.get());
        port.bOpen(dir.filePath("no-such-port"));
    }
    const auto waited = steady_clock::now() - start;
    EXPECT_LT(waited, TLogFile::DrainPatience + seconds(10));
    EXPECT_TRUE(log->FreeOnTerminate());
    log.reset();
    // Lets the stuck writer finish before its folder goes.
    const int reader = ::open(QFile::encodeName(stuck).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto end = steady_clock::now() + seconds(10);
    QByteArray got;
    while (!got.endsWith('-') && steady_clock::now() < end) {
        char buffer[4096];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else
            std::this_thread::sleep_for(milliseconds(10));
    }
    ::close(reader);
    EXPECT_TRUE(got.endsWith('-'));
}

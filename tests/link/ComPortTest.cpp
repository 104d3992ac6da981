/*
 * Tests TComPort against TFakeUnit, which supplies a port path and a scripted peer: Expect names
 * bytes it must receive, Answer queues bytes it sends, and Start runs the script. WaitDone or Done
 * tells when the script has run, and Finish ends it before Received and Failure report what
 * arrived and any mismatch. Open reports its failures as EComError, whose Message the tests match.
 * Reads and writes on a closed or vanished port throw the same type.
 */
#include "link/ComPort.h"
#include "FakeUnit.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

// Returns the message of the EComError that Open throws, or an empty string when Open succeeds;
// other exceptions pass through.
QString errorOf(TComPort& port)
{
    try {
        port.Open();
    } catch (const EComError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(ComPort, NamesWithoutSlashAreDevicesUnderDev)
{
    EXPECT_EQ(TComPort::DevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(TComPort::DevicePath("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(TComPort::DevicePath("/dev/serial/by-id/usb-FTDI-if00"),
              "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(TComPort::DevicePath(""), "");
}

TEST(ComPort, OpenFailuresSayWhy)
{
    TComPort port;
    // errorOf runs twice here, once for the check and once for the message, so Open is tried twice
    // on the unnamed port.
    EXPECT_TRUE(errorOf(port).contains("No port name")) << errorOf(port).toStdString();

    port.SetDeviceName("ttyECMNoSuchDevice");
    const QString missing = errorOf(port);
    EXPECT_TRUE(missing.startsWith("Port /dev/ttyECMNoSuchDevice does not exist"))
        << missing.toStdString();
    EXPECT_FALSE(port.Active());

    // A port already open elsewhere is locked.
    TFakeUnit unit;
    // The first port keeps the unit's line open while the second tries it.
    TComPort first;
    first.SetDeviceName(unit.PortPath());
    first.Open();
    TComPort second;
    second.SetDeviceName(unit.PortPath());
    const QString locked = errorOf(second);
    EXPECT_TRUE(locked.startsWith("Port " + unit.PortPath() + " is in use by another program"))
        << locked.toStdString();
    EXPECT_FALSE(second.Active());
    EXPECT_TRUE(first.Active());
}

TEST(ComPort, ReadsAndWritesBytes)
{
    TFakeUnit unit;
    // The explicit length of 3 keeps the leading NUL, which would otherwise end the literal.
    unit.Expect("AB").Answer(QByteArray("\x00\xFFz", 3));
    TComPort port;
    port.SetDeviceName(unit.PortPath());
    port.SetBaudRate(19200);
    port.Open();
    unit.Start();
    EXPECT_TRUE(port.Active());
    port.Write("AB");
    // Waiting for the unit first puts all three answer bytes into the input before the reads.
    ASSERT_TRUE(unit.WaitDone());
    EXPECT_EQ(port.ReadByte(), '\x00');
    EXPECT_EQ(port.ReadByte(), '\xFF');
    EXPECT_EQ(port.InputCount(), 1);
    EXPECT_EQ(port.ReadByte(), 'z');
    EXPECT_EQ(port.InputCount(), 0);
    unit.Finish();
    EXPECT_EQ(unit.Received(), "AB");
    EXPECT_EQ(unit.Failure(), "");
    // After Close the input count is zero and reads and writes throw.
    port.Close();
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_THROW(port.ReadByte(), EComError);
    EXPECT_THROW(port.Write("x"), EComError);
}

// While the window's event loop runs and nobody reads (a dialog of another
// window open in the middle of a download), the port still takes in what the
// unit sends, far more than the device's own buffers hold, so that nothing
// the unit sends without flow control is lost; all of it reads afterwards.
TEST(ComPort, TakesInWhatComesWhileOnlyTheEventLoopRuns)
{
    // 1 MiB of repeating letters a..z, so a lost, doubled or shifted byte breaks the comparison.
    QByteArray sent(1024 * 1024, '\0');
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char('a' + i % 26);
    TFakeUnit unit;
    unit.Expect("F").Answer(sent);
    TComPort port;
    port.SetDeviceName(unit.PortPath());
    port.SetBaudRate(19200);
    port.Open();
    unit.Start();
    port.Write("F");
    // Only the event loop runs, as in a modal dialog, until the unit has sent all.
    QEventLoop loop;
    QTimer check;
    // The loop ends when the unit is done or, failing that, after 20 s.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (unit.Done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(unit.Done()) << "the unit could not send while the event loop ran";
    QByteArray read;
    read.reserve(sent.size());
    // Each read may wait up to 2 s, ample once all bytes are in.
    port.SetReadTimeout(2000);
    while (read.size() < sent.size())
        read.append(port.ReadByte());
    EXPECT_EQ(read, sent);
    unit.Finish();
}

// The unit sends nothing, so the read waits out its 50 ms timeout; the bound of 45 ms allows for
// clock slack.
TEST(ComPort, ReadWithoutByteTimesOut)
{
    TFakeUnit unit;
    TComPort port;
    port.SetDeviceName(unit.PortPath());
    port.SetReadTimeout(50);
    port.Open();
    const auto start = steady_clock::now();
    try {
        port.ReadByte();
        FAIL() << "a byte from a silent line";
    } catch (const EComError& e) {
        EXPECT_EQ(e.Message(), "Timeout");
    }
    EXPECT_GE(steady_clock::now() - start, milliseconds(45));
}

TEST(ComPort, VanishedDeviceFailsReadsAndWrites)
{
    TFakeUnit unit;
    // Bytes still queued when the line hangs up are lost with it.
    unit.Answer("k").Expect("go").HangUp();
    TComPort port;
    port.SetDeviceName(unit.PortPath());
    port.Open();
    unit.Start();
    EXPECT_EQ(port.ReadByte(), 'k');
    port.Write("go");
    ASSERT_TRUE(unit.WaitDone());
    try {
        port.ReadByte();
        FAIL() << "a byte from a vanished device";
    } catch (const EComError& e) {
        EXPECT_EQ(e.Message(), "Read failed: the device was disconnected");
    }
    // After the hangup the count and writes throw too, not only reads.
    EXPECT_THROW(port.InputCount(), EComError);
    EXPECT_THROW(port.Write("x"), EComError);
}

TEST(ComPort, ListsDevicesByName)
{
    // Each name must be bare and map through DevicePath to an existing file; with no devices the
    // loop is empty.
    for (const QString& name : TComPort::EnumComDevices()) {
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
        EXPECT_TRUE(QFile::exists(TComPort::DevicePath(name))) << name.toStdString();
    }
}

TEST(FakeUnit, PacedAnswersComeAtTheUnitsBaudRate)
{
    TFakeUnit unit;
    unit.SetPacing(true);
    unit.Answer(QByteArray(200, 'p'));
    TComPort port;
    port.SetDeviceName(unit.PortPath());
    port.Open();
    const auto start = steady_clock::now();
    unit.Start();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(port.ReadByte(), 'p');
    // 200 bytes at about 520 us each.
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));
}

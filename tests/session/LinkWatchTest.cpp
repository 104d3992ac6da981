// Keeping the link to the unit: a port that fails is noticed, the same device
// is reopened when it is back, and only the same unit is taken.
#include "session/LinkWatch.h"
#include "FakeUnit.h"
#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"
#include "log/LogFile.h"

#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono;
using TMs = TFakeUnit::TMs;

const QString NoAnswer = "the port is there, but no unit answered";

class LinkWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_log.Open(m_dir.filePath("Communication.txt"));
        m_port = std::make_unique<TSerialPort>(&m_log);
    }
    void TearDown() override
    {
        m_unit.Finish();
        m_port.reset();
    }

    // What the pretend system lists: the unit's terminal as a USB adapter
    // with m_adapterSerial, or nothing when that is empty.
    std::vector<TPortIdentity> Listed() const
    {
        const QString at = m_unit.SlavePath();
        if (m_adapterSerial.isEmpty() || at.isEmpty())
            return {};
        TPortIdentity port;
        port.PortName = "ttyUSB0";
        port.SystemLocation = at;
        port.VendorId = 0x0403;
        port.ProductId = 0x6001;
        port.SerialNumber = m_adapterSerial;
        return {port};
    }

    std::unique_ptr<TLinkWatch> Watch(TLinkRetry retry = {})
    {
        return std::make_unique<TLinkWatch>(
            *m_port, [this] { return Listed(); }, ResolveDevicePath, retry);
    }

    // Starts the unit and connects as the window does.
    void Connect(TLinkWatch& watch)
    {
        m_unit.Start();
        ASSERT_TRUE(m_port->bOpen(m_unit.PortPath()));
        QString serial;
        QString version;
        ASSERT_TRUE(bIdentify(*m_port, serial, version));
        watch.Connected(m_unit.PortPath(), serial);
        EXPECT_EQ(watch.State(), TLinkWatch::lsConnected);
    }

    // Asks until the watch notices the loss; false after the time-out.
    static bool NoticeWithin(TLinkWatch& watch, milliseconds timeout)
    {
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end) {
            if (watch.bNoticeLoss(true))
                return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

    // Polls as the window's timer does, until something happens.
    static TLinkWatch::TResult PollWithin(TLinkWatch& watch, milliseconds timeout)
    {
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end) {
            TLinkWatch::TResult result = watch.Poll();
            if (result.Event != TLinkWatch::weNone)
                return result;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return {};
    }

    QTemporaryDir m_dir;
    TLogFile m_log;
    std::unique_ptr<TSerialPort> m_port;
    TFakeUnit m_unit{TFakeUnit::AtStableLink};
    QString m_adapterSerial;
};

} // namespace

TEST_F(LinkWatch, UnitBackWhereItWasIsReconnected)
{
    m_unit.ServeIdentify().Delay(TMs(300)).HangUp().Delay(TMs(700)).ComeBack();
    m_unit.ServeIdentify().ServeBatteryTemp();
    auto watch = Watch();
    Connect(*watch);
    // Nothing used the port: only asking the device tells it has gone.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_FALSE(watch->bNoticeLoss(false));
    EXPECT_EQ(watch->State(), TLinkWatch::lsConnected);
    ASSERT_TRUE(NoticeWithin(*watch, milliseconds(2000)));
    EXPECT_EQ(watch->State(), TLinkWatch::lsLost);
    EXPECT_FALSE(watch->bNoticeLoss(true)) << "told twice";
    EXPECT_EQ(watch->LossReason(), "Read failed: the device was disconnected");
    EXPECT_EQ(watch->LossText(),
              "The port " + m_unit.PortPath() +
                  " went away (Read failed: the device was disconnected). Check the cable and the "
                  "USB plug, and that the unit is switched on and its battery charged. The "
                  "program reconnects when the unit is back.");

    const TLinkWatch::TResult result = PollWithin(*watch, milliseconds(5000));
    EXPECT_EQ(result.Event, TLinkWatch::weBack);
    EXPECT_EQ(result.Name, m_unit.PortPath());
    EXPECT_EQ(result.Serial, "ECM03117");
    EXPECT_EQ(result.Version, "3.02");
    EXPECT_EQ(watch->State(), TLinkWatch::lsConnected);
    QString battery;
    QString temperature;
    EXPECT_TRUE(bReadBatteryTemp(*m_port, battery, temperature));
    EXPECT_EQ(battery, "5.9 ");
    m_unit.Finish();
    EXPECT_EQ(m_unit.Received(), "HHA");
    EXPECT_EQ(m_unit.Failure(), "");
}

TEST_F(LinkWatch, AnotherUnitAtTheDeviceIsReportedNotTaken)
{
    m_unit.ServeIdentify().Delay(TMs(200)).HangUp().ComeBack().ServeIdentify("ECM09999");
    auto watch = Watch();
    Connect(*watch);
    ASSERT_TRUE(NoticeWithin(*watch, milliseconds(2000)));
    const TLinkWatch::TResult result = PollWithin(*watch, milliseconds(5000));
    EXPECT_EQ(result.Event, TLinkWatch::weOtherUnit);
    EXPECT_EQ(result.Serial, "ECM09999");
    EXPECT_EQ(watch->State(), TLinkWatch::lsNone);
    EXPECT_FALSE(m_port->bIsOpen());
    // Not watched any more.
    EXPECT_EQ(watch->Poll().Event, TLinkWatch::weNone);
    m_unit.Finish();
    EXPECT_EQ(m_unit.Received(), "HH");
}

// A USB adapter is known by its identity: another adapter where the unit's
// was is never opened; the unit's own is, once it is back.
TEST_F(LinkWatch, AnotherDeviceIsNeverOpened)
{
    m_unit.ServeIdentify().Delay(TMs(200)).HangUp().Delay(TMs(300)).ComeBack().ServeIdentify();
    m_adapterSerial = "A9X3K2";
    auto watch = Watch();
    Connect(*watch);
    ASSERT_TRUE(NoticeWithin(*watch, milliseconds(2000)));
    m_adapterSerial = "B7Q1Z0";
    EXPECT_EQ(PollWithin(*watch, milliseconds(2000)).Event, TLinkWatch::weNone);
    EXPECT_FALSE(m_unit.SlavePath().isEmpty()) << "the other device never came";
    EXPECT_FALSE(m_port->bIsOpen());
    EXPECT_EQ(m_unit.Received(), "H");

    m_adapterSerial = "A9X3K2";
    const TLinkWatch::TResult result = PollWithin(*watch, milliseconds(5000));
    EXPECT_EQ(result.Event, TLinkWatch::weBack);
    EXPECT_EQ(result.Name, m_unit.PortPath());
    m_unit.Finish();
    EXPECT_EQ(m_unit.Received(), "HH");
    EXPECT_EQ(m_unit.Failure(), "");
}

// One identification for each time the device arrives: a device where no
// unit answers is not asked again and again.
TEST_F(LinkWatch, GivesUpWhenNoUnitAnswersAtTheDevice)
{
    const QByteArray nobody = "\r\nnothing here\r\n>";
    m_unit.ServeIdentify().Delay(TMs(200)).HangUp().ComeBack();
    m_unit.Expect("H").Answer(nobody).Expect("H").Answer(nobody);
    auto watch = Watch(TLinkRetry{milliseconds(100), 2});
    Connect(*watch);
    ASSERT_TRUE(NoticeWithin(*watch, milliseconds(2000)));
    const TLinkWatch::TResult result = PollWithin(*watch, milliseconds(5000));
    EXPECT_EQ(result.Event, TLinkWatch::weGaveUp);
    EXPECT_EQ(result.Reason, NoAnswer);
    EXPECT_EQ(watch->State(), TLinkWatch::lsNone);
    EXPECT_FALSE(m_port->bIsOpen());
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(watch->Poll().Event, TLinkWatch::weNone);
    m_unit.Finish();
    EXPECT_EQ(m_unit.Received(), "HH");
}

// A port the operator's Connect left open on a device the watch has not
// found again is never talked to: the name now leads elsewhere.
TEST_F(LinkWatch, OpenPortOnAnotherDeviceIsNotAsked)
{
    m_unit.ServeIdentify().Delay(TMs(200)).HangUp();
    auto watch = Watch();
    Connect(*watch);
    ASSERT_TRUE(NoticeWithin(*watch, milliseconds(2000)));
    TFakeUnit other;
    other.ServeIdentify("ECM09999");
    other.Start();
    ASSERT_TRUE(m_port->bOpen(other.PortPath()));
    EXPECT_EQ(PollWithin(*watch, milliseconds(1500)).Event, TLinkWatch::weNone);
    other.Finish();
    EXPECT_EQ(other.Received(), "");
    EXPECT_EQ(watch->State(), TLinkWatch::lsLost);
}

// While it waits for the unit's answer, the watch lets the window live.
TEST_F(LinkWatch, IdentificationKeepsTheWindowLive)
{
    m_unit.ServeIdentify().Delay(TMs(200)).HangUp().ComeBack();
    m_unit.Expect("H").Delay(TMs(600)).Answer("\r\nECM V3.02 #ECM03117\r\n>");
    auto watch = Watch();
    int passes = 0;
    watch->SetEventPump([&passes] { ++passes; });
    Connect(*watch);
    EXPECT_EQ(passes, 0);
    ASSERT_TRUE(NoticeWithin(*watch, milliseconds(2000)));
    EXPECT_EQ(PollWithin(*watch, milliseconds(5000)).Event, TLinkWatch::weBack);
    // About every 20 ms of the 600 the unit took.
    EXPECT_GE(passes, 10);
}

// A port closed on purpose is no loss.
TEST_F(LinkWatch, ClosedPortIsNoLoss)
{
    m_unit.ServeIdentify();
    auto watch = Watch();
    Connect(*watch);
    EXPECT_TRUE(m_port->bClose());
    EXPECT_FALSE(watch->bNoticeLoss(true));
    EXPECT_EQ(watch->State(), TLinkWatch::lsConnected);
}

#pragma once

#include "link/PortIdentity.h"
#include "link/PortWatch.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class TSerialPort;

// How often and how many times a device that is back is tried before the
// watch gives up: each try may cost an identification's time-out.
struct TLinkRetry
{
    std::chrono::milliseconds Interval{3000};
    int MaxAttempts = 4;
};

// Keeps the link to the unit the program connected to. When the unit's port
// fails, the link is lost; while it is lost the watch looks for the same
// device to come back, reopens it and asks the unit who it is. The same unit
// is taken back; another unit at that device is only reported, and another
// device is never opened. Runs on the thread that uses the port.
class TLinkWatch
{
public:
    enum TState : std::uint8_t
    {
        lsNone,      // no unit to keep
        lsConnected, // the unit answered and its port is open
        lsLost       // its port failed; watching for it
    };

    enum TEvent : std::uint8_t
    {
        weNone,      // nothing changed
        weBack,      // the unit answered again: connected
        weOtherUnit, // another unit answered at the device: not taken, port closed
        weGaveUp     // the device came back but could not be opened or no unit answered
    };

    struct TResult
    {
        TEvent Event = weNone;
        // The name the port was opened by.
        QString Name;
        // Who answered.
        QString Serial;
        QString Version;
        // weGaveUp: why.
        QString Reason;
    };

    TLinkWatch(TSerialPort& port, TPortWatch::TLister lister,
               TPortWatch::TResolver resolver = ResolveDevicePath, TLinkRetry retry = {});

    TState State() const { return m_state; }

    // Called while the watch waits for a unit's answer, so that the window
    // stays live; empty: nothing to call.
    void SetEventPump(std::function<void()> pump) { m_pump = std::move(pump); }

    // The unit with this serial number answered on the port opened by name.
    void Connected(const QString& name, const QString& serial);
    // Nothing to keep any more.
    void Forget();

    // True once, when the connected unit's port is found failed: the link is
    // lost from then on. probe asks the device when nothing else did, for a
    // port that fails between commands.
    bool bNoticeLoss(bool probe);

    // While lost: whether Poll would talk to the device now (it is back and
    // its next try is due). Costs a listing of the ports.
    bool bAttemptDue();
    // While lost: when the device is found back by its identity, opens it
    // and asks the unit who it is, once for each time the device arrives; a
    // device that does not open is tried again a few times.
    TResult Poll();

    // Where the unit was connected, and who it is.
    const QString& PortName() const { return m_name; }
    const QString& Serial() const { return m_serial; }
    // Why the port failed, in the device's words.
    const QString& LossReason() const { return m_lossReason; }

    // For the operator: which port went away, what to check, and what to do
    // again once the unit is back.
    QString LossText() const;
    // For a command tried while the unit is gone.
    QString WaitingText() const;

private:
    TResult Attempted(const QString& name, const QString& reason);
    // The device when it is back and may be tried now.
    std::optional<TPortWatch::TFound> Arrived();

    using TClock = std::chrono::steady_clock;

    TSerialPort& m_port;
    TPortWatch::TLister m_lister;
    TPortWatch::TResolver m_resolver;
    TLinkRetry m_retry;
    TState m_state = lsNone;
    QString m_name;
    QString m_serial;
    TPortIdentity m_identity;
    QString m_lossReason;
    QString m_lossExchange;
    std::optional<TPortWatch> m_watch;
    int m_attempts = 0;
    std::function<void()> m_pump;
    TClock::time_point m_nextAttempt;
};

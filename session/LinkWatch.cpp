/*
 * Tracks one connected unit through three states: Connected records the port and takes its
 * identity, bNoticeLoss turns a closed, failed port into a loss and starts a TPortWatch on that
 * identity, and Poll, called repeatedly while lost, reopens the device once it is found and
 * identifies the unit on it. Failures to open are retried on the TLinkRetry interval up to
 * MaxAttempts, while a silent or different unit ends the watch at once. m_watch is engaged exactly
 * while the state is lsLost, which Arrived relies on.
 */
#include "session/LinkWatch.h"

#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"

#include <utility>

TLinkWatch::TLinkWatch(TSerialPort& port, TPortWatch::TLister lister,
                       TPortWatch::TResolver resolver, TLinkRetry retry)
    : m_port(port), m_lister(std::move(lister)), m_resolver(std::move(resolver)), m_retry(retry)
{
}

void TLinkWatch::Connected(const QString& name, const QString& serial)
{
    // Drops any earlier loss, watch and attempt count, so a connect made during a loss ends that
    // loss.
    Forget();
    m_state = lsConnected;
    m_name = name;
    m_serial = serial;
    // Taken now, while the device is there to be asked about.
    m_identity = IdentifyPort(name, m_lister(), m_resolver(name));
}

void TLinkWatch::Forget()
{
    m_state = lsNone;
    m_name.clear();
    m_serial.clear();
    m_identity = TPortIdentity();
    m_lossReason.clear();
    m_lossExchange.clear();
    m_watch.reset();
    m_attempts = 0;
}

bool TLinkWatch::bNoticeLoss(bool probe)
{
    if (m_state != lsConnected)
        return false;
    if (probe)
        m_port.bCheckPort();
    // Only a port that is both closed and marked failed counts; m_name and m_serial stay, for the
    // texts and for comparing the serial of whoever answers later.
    if (m_port.bIsOpen() || !m_port.bFailed())
        return false;
    m_state = lsLost;
    m_lossReason = m_port.PortFailure();
    m_lossExchange = m_port.FailedExchange();
    m_watch.emplace(m_identity, m_lister, m_resolver);
    m_attempts = 0;
    // Due at once, so the first Poll after the device reappears tries it without waiting an
    // interval.
    m_nextAttempt = TClock::now();
    return true;
}

bool TLinkWatch::bAttemptDue()
{
    return Arrived().has_value();
}

std::optional<TPortWatch::TFound> TLinkWatch::Arrived()
{
    if (m_state != lsLost || TClock::now() < m_nextAttempt)
        return std::nullopt;
    return m_watch->Find();
}

TLinkWatch::TResult TLinkWatch::Poll()
{
    const std::optional<TPortWatch::TFound> found = Arrived();
    if (!found)
        return {};
    const QString name = found->Name;
    // Only the device found by its identity is talked to: a port that an
    // operator's Connect left open is used only while it leads there.
    if (m_port.bIsOpen() && m_resolver(m_port.PortName()) != found->Port.SystemLocation)
        m_port.bClose();
    if (!m_port.bIsOpen() && !m_port.bOpen(name))
        return Attempted(name, m_port.LastOpenError());
    QString serial;
    QString version;
    bool identified = false;
    {
        // The hook lives only for this block, so the pump runs only while bIdentify waits and is
        // gone before any close below.
        const TSerialPort::TWaitHook live(m_port, m_pump);
        identified = bIdentify(m_port, serial, version);
    }
    if (!identified) {
        const QString reason = m_port.bFailed()
                                   ? m_port.PortFailure()
                                   : QStringLiteral("the port is there, but no unit answered");
        m_port.bClose();
        // One identification for each arrival of the device: a unit that does
        // not answer now is the operator's to switch on and connect.
        Forget();
        return {weGaveUp, name, {}, {}, reason};
    }
    if (serial != m_serial) {
        m_port.bClose();
        Forget();
        return {weOtherUnit, name, serial, version, {}};
    }
    m_state = lsConnected;
    m_name = name;
    // The identity is taken from this arrival, with the name it was opened by, so a later loss
    // watches for the device as it is now.
    m_identity = found->Port;
    m_identity.PortName = name;
    m_watch.reset();
    m_lossReason.clear();
    m_lossExchange.clear();
    return {weBack, name, serial, version, {}};
}

TLinkWatch::TResult TLinkWatch::Attempted(const QString& name, const QString& reason)
{
    // With the defaults, failures to open at 0 s, 3 s and 6 s schedule another try; the fourth, at
    // 9 s or later, gives up and forgets the unit. An empty result is weNone.
    if (++m_attempts >= m_retry.MaxAttempts) {
        Forget();
        return {weGaveUp, name, {}, {}, reason};
    }
    m_nextAttempt = TClock::now() + m_retry.Interval;
    return {};
}

QString TLinkWatch::LossText() const
{
    QString text = QStringLiteral("The port %1 went away (%2). Check the cable and the USB plug, "
                                  "and that the unit is switched on and its battery charged. The "
                                  "program reconnects when the unit is back.")
                       .arg(m_name, m_lossReason);
    // Appended only when the failed exchange yields advice on what to redo.
    const QString redo = RedoAfterFailureText(m_lossExchange);
    if (!redo.isEmpty())
        text += QLatin1Char(' ') + redo;
    return text;
}

QString TLinkWatch::WaitingText() const
{
    return QStringLiteral("Not connected: the unit on %1 went away. The program reconnects when it "
                          "is back; Connect tries at once.")
        .arg(m_name);
}

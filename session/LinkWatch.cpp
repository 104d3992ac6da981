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
    if (m_port.bIsOpen() || !m_port.bFailed())
        return false;
    m_state = lsLost;
    m_lossReason = m_port.PortFailure();
    m_lossExchange = m_port.FailedExchange();
    m_watch.emplace(m_identity, m_lister, m_resolver);
    m_attempts = 0;
    m_nextAttempt = TClock::now();
    return true;
}

bool TLinkWatch::bAttemptDue() const
{
    if (m_state != lsLost || TClock::now() < m_nextAttempt)
        return false;
    return m_port.bIsOpen() || m_watch->Find().has_value();
}

TLinkWatch::TResult TLinkWatch::Poll()
{
    if (m_state != lsLost || TClock::now() < m_nextAttempt)
        return {};
    QString name = m_name;
    std::optional<TPortIdentity> foundPort;
    // Open already when a Connect of the operator's reopened it and no unit answered.
    if (!m_port.bIsOpen()) {
        const std::optional<TPortWatch::TFound> found = m_watch->Find();
        if (!found)
            return {};
        name = found->Name;
        foundPort = found->Port;
        if (!m_port.bOpen(name))
            return Attempted(name, m_port.LastOpenError());
    }
    QString serial;
    QString version;
    if (!bIdentify(m_port, serial, version)) {
        const QString reason = m_port.bFailed()
                                   ? m_port.PortFailure()
                                   : QStringLiteral("the port is there, but no unit answered");
        // Closed, so that the next try finds the device again first.
        m_port.bClose();
        return Attempted(name, reason);
    }
    if (serial != m_serial) {
        m_port.bClose();
        Forget();
        return {weOtherUnit, name, serial, version, {}};
    }
    m_state = lsConnected;
    m_name = name;
    if (foundPort) {
        m_identity = *foundPort;
        m_identity.PortName = name;
    }
    m_watch.reset();
    m_lossReason.clear();
    m_lossExchange.clear();
    return {weBack, name, serial, version, {}};
}

TLinkWatch::TResult TLinkWatch::Attempted(const QString& name, const QString& reason)
{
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

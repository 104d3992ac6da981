/*
 * Tracks whether the connected unit's memory may be cleared. A connection, reconnection, failed
 * identification, unit swap, survey or failed download clears the safe flag and records that event
 * with its time, while a complete saved download or a confirmed clear sets the flag. Reason and
 * Question turn the event recorded last into text for the operator.
 */
#include "session/ClearMemoryGuard.h"

namespace {

QString whenText(const QDateTime& at, const QDateTime& now)
{
    // An unknown time adds nothing, leaving for instance just "the survey".
    if (!at.isValid())
        return {};
    const QDateTime local = at.toLocalTime();
    QString text = QStringLiteral(" at ") + local.toString(QStringLiteral("HH:mm"));
    // The date is added only when it is not today's local date: a time today gives " at 09:30"
    // alone.
    if (local.date() != now.toLocalTime().date())
        text += QStringLiteral(" on ") + local.toString(QStringLiteral("yy-MM-dd"));
    return text;
}

} // namespace

void TClearMemoryGuard::Connected(const QString& serial, const QDateTime& at)
{
    m_serial = serial;
    m_safe = false;
    m_event = TEvent::Connected;
    m_at = at;
}

void TClearMemoryGuard::Reconnected(const QString& serial, const QDateTime& at)
{
    // Connected resets the serial, flag and time as for a new connection, then the event is set to
    // say which kind it was.
    Connected(serial, at);
    m_event = TEvent::Reconnected;
}

void TClearMemoryGuard::NotIdentified(const QDateTime& at)
{
    Connected(QString(), at);
    m_event = TEvent::NotIdentified;
}

void TClearMemoryGuard::Identified(const QString& serial, const QDateTime& at)
{
    // The same unit answering again changes nothing, not even the safe flag.
    if (serial == m_serial)
        return;
    if (m_serial.isEmpty()) {
        // Why it is not known to be downloaded stays as it was.
        m_serial = serial;
        m_safe = false;
        return;
    }
    // Kept before Connected overwrites m_serial, so that the reason can name both units.
    const QString replaced = m_serial;
    Connected(serial, at);
    m_event = TEvent::OtherUnit;
    m_replaced = replaced;
}

void TClearMemoryGuard::DownloadEnded(const QString& serial, const QDateTime& started,
                                      bool complete, bool saved)
{
    if (serial != m_serial)
        return;
    if (complete && saved) {
        m_safe = true;
        return;
    }
    if (m_safe)
        return;
    m_event = complete ? TEvent::DownloadNotSaved : TEvent::DownloadCutShort;
    m_at = started;
}

void TClearMemoryGuard::SurveyStarted(const QDateTime& at)
{
    m_safe = false;
    m_event = TEvent::Survey;
    m_at = at;
}

void TClearMemoryGuard::MemoryCleared()
{
    m_safe = true;
}

QString TClearMemoryGuard::Reason(const QDateTime& now) const
{
    if (m_safe)
        return {};
    const QString when = whenText(m_at, now);
    switch (m_event) {
    case TEvent::Survey:
        return QStringLiteral("the survey") + when;
    case TEvent::DownloadCutShort:
        return QStringLiteral("the download") + when + QStringLiteral(" was cut short");
    case TEvent::DownloadNotSaved:
        return QStringLiteral("the download") + when + QStringLiteral(" could not be saved");
    case TEvent::Reconnected:
        return QStringLiteral("it was reconnected") + when;
    case TEvent::NotIdentified:
        return QStringLiteral("a Connect") + when + QStringLiteral(" could not identify it");
    case TEvent::OtherUnit:
        return m_serial + QStringLiteral(" took the place of ") + m_replaced + when;
    case TEvent::Connected:
        break;
    }
    return QStringLiteral("it was connected") + when;
}

QString TClearMemoryGuard::Question(const QDateTime& now) const
{
    if (m_safe)
        return {};
    return QStringLiteral("The unit's memory has not been downloaded since ") + Reason(now) +
           QStringLiteral(".\nClear it anyway?");
}

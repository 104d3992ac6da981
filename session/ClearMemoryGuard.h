#pragma once

#include <QDateTime>
#include <QString>

// Whether the connected unit's memory is safe to clear: only when a complete
// download of it was saved to disk since it was connected and since the last
// survey it ran (or its memory was cleared since). Otherwise it gives the
// reason to put to the operator. Memory changes only through a survey or a
// clear, so a later download that fails does not undo a saved one.
class TClearMemoryGuard
{
public:
    // A unit answered Connect. A new connection starts over, the same unit
    // included: it may have been used on its own in between.
    void Connected(const QString& serial, const QDateTime& at);
    // A download of the unit `serial`, started at `started`, ended: complete
    // when its end line came, saved when its file holds every byte of it.
    // A download of another unit than the one connected counts for nothing.
    void DownloadEnded(const QString& serial, const QDateTime& started, bool complete, bool saved);
    // The watch found the unit again after it had gone: it may have been
    // used on its own meanwhile.
    void Reconnected(const QString& serial, const QDateTime& at);
    // A Connect found no unit it could identify: which unit is on the line,
    // and what its memory holds, is not known.
    void NotIdentified(const QDateTime& at);
    // The unit on the line answered with `serial` (Clear Memory asks before
    // it clears). Another unit than the one connected takes its place, its
    // memory not downloaded.
    void Identified(const QString& serial, const QDateTime& at);
    // A survey started on the connected unit: it may add a core.
    void SurveyStarted(const QDateTime& at);
    // The unit confirmed that its memory is cleared: nothing in it to lose.
    void MemoryCleared();

    bool IsSafeToClear() const { return m_safe; }
    const QString& Serial() const { return m_serial; }

    // Why the memory is not safe to clear, to follow "has not been downloaded
    // since": "it was connected at 09:30", "the survey at 10:12", "the
    // download at 09:41 was cut short", "ECM03118 took the place of ECM03117
    // at 10:02". A time on another day than `now`
    // carries its date. Empty when it is safe.
    QString Reason(const QDateTime& now) const;
    // "The unit's memory has not been downloaded since <reason>." and, on a
    // line of its own, "Clear it anyway?". Empty when it is safe.
    QString Question(const QDateTime& now) const;

private:
    enum class TEvent
    {
        Connected,
        Reconnected,
        NotIdentified,
        OtherUnit,
        Survey,
        DownloadCutShort,
        DownloadNotSaved,
    };

    QString m_serial;
    bool m_safe = false;
    // The event that makes the memory unsafe to clear, and when it was.
    TEvent m_event = TEvent::Connected;
    QDateTime m_at;
    // The unit that was connected before another took its place.
    QString m_replaced;
};

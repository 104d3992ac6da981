#pragma once

#include "link/ECMCommunicator.h"
#include "session/ClearMemoryGuard.h"
#include "session/RecentKeeper.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TDownloadWriter;

// What the window knows about the connected unit's memory and the downloads
// kept on disk: the file a running download grows into, whether the memory
// is safe to clear, whether the unit may still be sending after a download
// was stopped, and the downloads opened or saved last. No widget: the window
// wires its controls to it.
class TDownloadSession
{
public:
    // How a download ended, for the window to tell.
    struct TEnded
    {
        // The file as it stays on disk; empty when none was kept.
        QString Path;
        bool Complete = false;
        // The file holds every byte received.
        bool Saved = false;
        // The operator stopped it.
        bool Cancelled = false;
        // Why the file misses bytes; empty when it does not, or when that was
        // told when the download began.
        QString Problem;
        // The file is still being finished on a worker: Path, Saved and
        // Problem come with TakeSaved.
        bool Saving = false;
        // The download was complete and held no line: the unit's memory is
        // empty. Its file is not kept.
        bool Empty = false;
        // Tells the downloads of this session apart, from 1.
        quint64 Number = 0;
    };

    // The recent list lives in the program-data folder.
    explicit TDownloadSession(const QString& programDataFolder);
    ~TDownloadSession();

    TDownloadSession(const TDownloadSession&) = delete;
    TDownloadSession& operator=(const TDownloadSession&) = delete;

    // A unit answered a connect; it starts with its memory not downloaded.
    void Connected(const QString& serial, const QDateTime& at);
    const QString& Serial() const { return m_guard.Serial(); }
    // The watch found the unit again; a Connect identified no unit; Clear
    // Memory found this unit on the line (TClearMemoryGuard).
    void Reconnected(const QString& serial, const QDateTime& at);
    void NotIdentified(const QDateTime& at);
    void UnitIdentified(const QString& serial, const QDateTime& at);
    void SurveyStarted(const QDateTime& at);
    void MemoryCleared();
    // The question to put before clearing a memory that is not downloaded
    // and saved; empty when it is.
    QString ClearMemoryWarning(const QDateTime& now) const;

    // A download of the connected unit begins: creates its file under
    // "Downloads" in the data folder. Returns why it cannot be kept on disk,
    // empty when it is; the download goes on either way.
    QString BeginDownload(const QString& dataDir, const QDateTime& started);
    // Bytes the unit sent, as they came. True the first time writing them
    // failed: WriteProblem then says why.
    bool Received(QByteArrayView bytes);
    QString WriteProblem() const;
    bool Downloading() const { return m_downloading; }
    // Asks the running download to stop; false when none runs.
    bool Cancel();
    // Ends the download at once; its file is finished (named complete only
    // when the end line came and every byte is on the disk) on a worker, so
    // a slow or stalled disk never holds the caller. Saving is then set.
    // unitSerial, when the dump named one, is the unit that sent it: the file
    // and the guard follow it when another unit than the connected one was
    // on the line.
    TEnded EndDownload(const TDownloadResult& result, const QString& unitSerial = QString());
    // Called on the worker when a file is finished, for the window to call
    // TakeSaved on its own thread. Set once, before the first download.
    void SetSavedNotice(std::function<void()> notice);
    // The downloads whose files were finished since the last call, in the
    // order they ended; each is then among the recent downloads and counts
    // for clearing the memory. Never waits.
    std::vector<TEnded> TakeSaved();
    // Whether a file is still being finished.
    bool Saving() const;
    // Waits at most `limit` for every file to be finished.
    bool WaitSaved(std::chrono::milliseconds limit);

    // After a stopped download the unit goes on sending the rest of its
    // memory: the next command must first wait for the line to go quiet.
    bool LineMayBeBusy() const { return m_lineBusy; }
    void LineQuiet() { m_lineBusy = false; }

    // A download was opened.
    void Opened(const QString& path);
    // The downloads opened or saved last, most recent first, as far as they
    // are known to exist. Never waits for the disk: the list is read, written
    // and looked at on a worker.
    QStringList Recent() const { return m_recent.Shown(); }
    // Runs on the worker when a look at the recent downloads is answered, for
    // the window to call RecentChecked on its own thread. Set once; the look
    // the session starts with may be answered before.
    void SetRecentNotice(std::function<void()> notice);
    // Looks on the worker which of the recent downloads still exist.
    void CheckRecent();
    // Takes the answer of the last look; false while none came.
    bool RecentChecked();
    // Waits at most `limit` until the worker has read and written all it was
    // asked to.
    bool WaitRecent(std::chrono::milliseconds limit);

private:
    using TClock = std::chrono::steady_clock;
    struct TSaving;

    TClearMemoryGuard m_guard;
    TRecentKeeper m_recent;
    std::unique_ptr<TDownloadWriter> m_writer;
    std::shared_ptr<TSaving> m_saving;
    // Counts what changes the memory or the unit (a connect, a survey, a
    // clear): a save that finishes after one counts for nothing.
    quint64 m_memoryEvents = 0;
    quint64 m_downloads = 0;
    QString m_serial;
    QDateTime m_started;
    TClock::time_point m_nextCheck;
    QString m_writeProblem;
    bool m_downloading = false;
    bool m_cancelled = false;
    bool m_lineBusy = false;
};

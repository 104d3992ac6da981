#pragma once

#include "link/ECMCommunicator.h"
#include "session/ClearMemoryGuard.h"
#include "store/RecentDownloads.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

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
    // Finishes the file (named incomplete unless the end line came), records
    // it among the recent downloads and what it means for clearing the memory.
    // unitSerial, when the dump named one, is the unit that sent it: the file
    // and the guard follow it when another unit than the connected one was
    // on the line.
    TEnded EndDownload(const TDownloadResult& result, const QString& unitSerial = QString());

    // After a stopped download the unit goes on sending the rest of its
    // memory: the next command must first wait for the line to go quiet.
    bool LineMayBeBusy() const { return m_lineBusy; }
    void LineQuiet() { m_lineBusy = false; }

    // A download was opened.
    void Opened(const QString& path);
    // The downloads opened or saved last that still exist, most recent first.
    QStringList Recent() const { return m_recent.Entries(); }

private:
    using TClock = std::chrono::steady_clock;

    TClearMemoryGuard m_guard;
    TRecentDownloads m_recent;
    std::unique_ptr<TDownloadWriter> m_writer;
    QString m_serial;
    QDateTime m_started;
    TClock::time_point m_nextCheck;
    QString m_writeProblem;
    bool m_downloading = false;
    bool m_cancelled = false;
    bool m_lineBusy = false;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

// One download kept on disk as it arrives: every byte the unit sends after
// 'F', exactly as received, in a new file under "Downloads" in the data
// folder. A thread of its own puts the bytes in the file a few times a
// second and syncs them to the disk at least once a second, so a crash or a
// power cut keeps all but the last second while the caller never waits for
// the disk.
class TDownloadWriter
{
public:
    // Creates "<dataDir>/Downloads/yy-mm-dd hhnnss#<serial>.ecmdump", taking
    // " (2)", " (3)", ... when the name is taken; no file is ever replaced.
    // Raises Exception with the path and the system's reason when the folder
    // or the file cannot be created, before a byte has arrived.
    TDownloadWriter(const QString& dataDir, const QString& serial, const QDateTime& started);
    // Finishes as an incomplete download unless Finish ran; never raises.
    ~TDownloadWriter();

    TDownloadWriter(const TDownloadWriter&) = delete;
    TDownloadWriter& operator=(const TDownloadWriter&) = delete;

    // Queues received bytes for the file. Never waits for the disk, never raises.
    void Append(QByteArrayView bytes);

    // Why bytes could not be written so far; empty while all is well.
    QString WriteError() const;
    // The file as created; Finish may rename it.
    const QString& Path() const { return m_path; }
    qint64 BytesAppended() const;

    // Writes what is queued, syncs and closes the file. A download that ended
    // without its end line is renamed "<name> incomplete.ecmdump" (numbered
    // when taken; if even that fails the file keeps its name). Returns the
    // final path. Raises Exception, after the rename, when bytes are missing
    // from the file: the message says how many and why. Later calls return
    // the path again.
    QString Finish(bool complete);

private:
    void Run();
    bool WriteBacklog();
    void RecordError(const QString& error);
    void RenameIncomplete();

    QString m_folder;
    QString m_stem;
    QString m_path;
    QFile m_file;
    bool m_finished = false;

    // The writer thread alone touches the backlog while it runs.
    QByteArray m_backlog;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    QByteArray m_pending;
    qint64 m_backlogSize = 0;
    qint64 m_appended = 0;
    qint64 m_dropped = 0;
    bool m_overflow = false;
    bool m_syncFailed = false;
    bool m_stop = false;
    QString m_error;

    std::thread m_thread;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>

// One download kept on disk as it arrives: every byte of the download the
// unit sends after 'F', exactly as received, in a new file under "Downloads"
// in the data folder. A thread of its own puts the bytes in the file a few
// times a second and syncs them to the disk at least once a second, so a
// crash or a power cut keeps all but the last second while the caller never
// waits for the disk. The file is named incomplete from its first byte and
// gets its complete name only once the whole download is on the disk, so a
// killed program or a power cut never leaves a cut download looking whole.
class TDownloadWriter
{
public:
    // Creates "<dataDir>/Downloads/yy-mm-dd hhnnss#<serial> incomplete.ecmdump"
    // when neither it nor its complete name is taken, else the first free
    // pair of " (2)", " (3)", ...; no file is ever replaced. Raises Exception
    // with the path and the system's reason when the folder or the file
    // cannot be created, before a byte has arrived.
    TDownloadWriter(const QString& dataDir, const QString& serial, const QDateTime& started);
    // Finishes as an incomplete download unless Finish ran; never raises.
    ~TDownloadWriter();

    TDownloadWriter(const TDownloadWriter&) = delete;
    TDownloadWriter& operator=(const TDownloadWriter&) = delete;

    // Queues received bytes for the file. Never waits for the disk, never raises.
    void Append(QByteArrayView bytes);

    // Why bytes could not be written so far; empty while all is well.
    QString WriteError() const;
    // The file as created (named incomplete); Finish may rename it.
    const QString& Path() const { return m_path; }
    qint64 BytesAppended() const;

    // Writes what is queued, syncs and closes the file. A complete download
    // whose every byte is on the disk then takes its complete name (the
    // next free number when another program took it meanwhile) and the
    // folder is synced; any other keeps its incomplete name. Returns the
    // final path. Raises Exception when bytes are missing from the file (the
    // message says how many and why), when they may not be on the disk, or
    // when the complete name could not be given. Later calls return the
    // path again. May wait for the disk: call it where that does no harm.
    QString Finish(bool complete);

private:
    void Run();
    bool WriteBacklog();
    void RecordError(const QString& error);
    void RenameComplete();

    QString m_folder;
    QString m_stem;
    int m_number = 1;
    // Folders made for this download, whose parents must learn their names.
    QStringList m_madeFolders;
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
    // The thread ended early on an error: nothing more reaches the file.
    bool m_threadFailed = false;
    QString m_error;

    std::thread m_thread;
};

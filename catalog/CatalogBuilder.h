#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

// Brings the catalogue in line with the download files on a worker thread of
// its own, with a connection of its own: new and changed files are read,
// vanished ones dropped, each file in one transaction, so a pass that is
// cancelled or killed leaves every file either as before or as now, and the
// next pass goes on where it stopped. Signals come from the worker thread.
class TCatalogBuilder : public QObject
{
    Q_OBJECT

public:
    enum class TState
    {
        Idle,
        Running,
        Done,
        Cancelled,
        Refused, // the catalogue file is damaged or newer: left as it is
        Failed
    };

    struct TProgress
    {
        int done = 0;
        int total = 0; // files to read in this pass
    };

    struct TResult
    {
        TState state = TState::Idle;
        QStringList read;    // files read in this pass, in order
        QStringList removed; // files gone since the last pass
        QString problem;     // why it was refused or failed
        // Folders not there that hold listed downloads (a disk not mounted,
        // a folder moved): their downloads stay listed until they are back.
        QStringList missing;
    };

    explicit TCatalogBuilder(QString databasePath, QObject* parent = nullptr);
    // Cancels a running pass and waits for it to end.
    ~TCatalogBuilder() override;

    TCatalogBuilder(const TCatalogBuilder&) = delete;
    TCatalogBuilder& operator=(const TCatalogBuilder&) = delete;

    // Starts a pass over downloadsFolder and the folders the catalogue lists;
    // false when a pass is running.
    bool Start(const QString& downloadsFolder);
    // Asks the running pass to stop after the file it is reading.
    void Cancel();
    bool Running() const { return m_running.load(); }
    TProgress Progress() const;
    // Of the pass running or last ended.
    TResult Result() const;
    // Blocks until the running pass has ended; for programs without an event loop.
    void Wait();

signals:
    void progressChanged();
    void finished();

private:
    void Run(const QString& downloadsFolder);
    void Finish(TState state, const QString& problem = QString());

    const QString m_databasePath;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    TProgress m_progress;
    TResult m_result;
};

#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

// The window's side of the recent downloads: what the File menu shows is
// kept here, while reading the list, writing it and looking which files
// still exist run on a worker, one after another in the order asked. A slow
// or stalled disk holds only that worker, never the caller, and no lock is
// held while the worker waits for the disk.
class TRecentKeeper
{
public:
    // Starts reading the list kept in `folder` (the program-data folder) and
    // looking which of its files exist; Checked takes the answer.
    explicit TRecentKeeper(const QString& folder);
    // Never waits: a worker still at the disk finishes on its own.
    ~TRecentKeeper();

    TRecentKeeper(const TRecentKeeper&) = delete;
    TRecentKeeper& operator=(const TRecentKeeper&) = delete;

    // Runs on the worker whenever a look is answered, for the caller to call
    // Checked on its own thread. Set once.
    void SetNotice(std::function<void()> notice);

    // Shows the file first at once and has the worker put it in the list.
    void Add(const QString& path);
    // Has the worker put the file in the list; may be called from any thread.
    std::function<void(const QString&)> Writer() const;
    // Shows the file first, when the worker is told of it another way.
    void Show(const QString& path);
    // The files to show, most recent first.
    const QStringList& Shown() const { return m_shown; }

    // Asks the worker to look which files of the list still exist.
    void Check();
    // Takes the answer to the last Check (or to the first look); false while
    // none came.
    bool Checked();

    // Waits at most `limit` until the worker has done all it was asked.
    bool WaitIdle(std::chrono::milliseconds limit);

    // The worker's side, shared with it: it may outlive the keeper.
    struct TShared;

private:
    std::shared_ptr<TShared> m_shared;
    QStringList m_shown;
    // Shown since the check last asked for began: its answer may not know them.
    QStringList m_shownSinceCheck;
    quint64 m_checkAsked = 0;
};

#include "session/RecentKeeper.h"

#include "store/RecentDownloads.h"

#include <QDir>
#include <QFileInfo>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct TJob
{
    QString Add;
    // The look this job answers; 0 for none.
    quint64 Check = 0;
};

QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void putFirst(QStringList& list, const QString& path)
{
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > TRecentDownloads::MaxEntries)
        list.removeLast();
}

} // namespace

struct TRecentKeeper::TShared : std::enable_shared_from_this<TShared>
{
    // The folder's text is copied, not shared with the caller's string: the
    // worker may be the last to let go of this state, and the caller's copy
    // (a temporary folder's path, say) may be freed inside Qt, whose
    // reference counting the thread sanitizer cannot follow.
    explicit TShared(const QString& folder) : Folder(folder.constData(), folder.size()) {}

    void Post(TJob job);
    void Work();
    void Run(const TJob& job);

    const QString Folder;
    std::mutex Lock;
    std::condition_variable Idle;
    std::deque<TJob> Jobs;
    // One worker at a time, so the list is read and written in order.
    bool Running = false;
    std::function<void()> Notice;
    quint64 Answered = 0;
    QStringList Answer;
    // Touched by the running worker only, and never under the lock: it
    // waits for the disk.
    std::optional<TRecentDownloads> List;
};

void TRecentKeeper::TShared::Post(TJob job)
{
    std::lock_guard lock(Lock);
    Jobs.push_back(std::move(job));
    if (Running)
        return;
    Running = true;
    std::thread([self = shared_from_this()] { self->Work(); }).detach();
}

void TRecentKeeper::TShared::Work()
{
    for (;;) {
        TJob job;
        {
            std::lock_guard lock(Lock);
            if (Jobs.empty()) {
                Running = false;
                Idle.notify_all();
                return;
            }
            job = std::move(Jobs.front());
            Jobs.pop_front();
        }
        try {
            Run(job);
        } catch (const std::exception&) {
            // Out of memory: the list stays as the disk has it.
        }
    }
}

void TRecentKeeper::TShared::Run(const TJob& job)
{
    if (!List)
        List.emplace(Folder);
    if (!job.Add.isEmpty())
        List->Add(job.Add);
    if (job.Check == 0)
        return;
    const QStringList existing = List->Entries();
    std::lock_guard lock(Lock);
    Answered = job.Check;
    Answer = existing;
    if (Notice)
        Notice();
}

TRecentKeeper::TRecentKeeper(const QString& folder) : m_shared(std::make_shared<TShared>(folder))
{
    Check();
}

TRecentKeeper::~TRecentKeeper()
{
    std::lock_guard lock(m_shared->Lock);
    m_shared->Notice = nullptr;
}

void TRecentKeeper::SetNotice(std::function<void()> notice)
{
    std::lock_guard lock(m_shared->Lock);
    m_shared->Notice = std::move(notice);
}

void TRecentKeeper::Add(const QString& path)
{
    Show(path);
    m_shared->Post({absolute(path), 0});
}

std::function<void(const QString&)> TRecentKeeper::Writer() const
{
    return [shared = m_shared](const QString& path) { shared->Post({absolute(path), 0}); };
}

void TRecentKeeper::Show(const QString& path)
{
    const QString entry = absolute(path);
    putFirst(m_shown, entry);
    putFirst(m_shownSinceCheck, entry);
}

void TRecentKeeper::Check()
{
    m_shownSinceCheck.clear();
    m_shared->Post({QString(), ++m_checkAsked});
}

bool TRecentKeeper::Checked()
{
    QStringList answer;
    {
        std::lock_guard lock(m_shared->Lock);
        if (m_shared->Answered != m_checkAsked || m_checkAsked == 0)
            return false;
        answer = std::move(m_shared->Answer);
        // Taken once.
        m_shared->Answered = 0;
    }
    QStringList shown = m_shownSinceCheck;
    for (const QString& path : std::as_const(answer)) {
        if (!shown.contains(path) && shown.size() < TRecentDownloads::MaxEntries)
            shown.append(path);
    }
    m_shown = shown;
    return true;
}

bool TRecentKeeper::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->Lock);
    return m_shared->Idle.wait_for(lock, limit,
                                   [this] { return !m_shared->Running && m_shared->Jobs.empty(); });
}

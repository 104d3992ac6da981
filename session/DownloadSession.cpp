#include "session/DownloadSession.h"

#include "platform/Exception.h"
#include "session/UnitFileName.h"
#include "store/DownloadWriter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How often a download looks whether its file still takes the bytes.
constexpr std::chrono::milliseconds WriteCheckInterval{250};
// How long going away waits for files still being finished.
constexpr std::chrono::milliseconds SaveWaitOnClose{5000};

} // namespace

// The files being finished on workers and what came of them; shared with the
// workers, which may outlive the session on a stalled disk.
struct TDownloadSession::TSaving
{
    struct TJob
    {
        TEnded Ended;
        QString Serial;
        QDateTime Started;
        quint64 MemoryEvents = 0;
        bool Finished = false;
    };

    std::mutex Lock;
    std::condition_variable Done;
    std::function<void()> Notice;
    std::vector<std::shared_ptr<TJob>> Jobs;
};

TDownloadSession::TDownloadSession(const QString& programDataFolder)
    : m_recent(programDataFolder), m_saving(std::make_shared<TSaving>())
{
}

TDownloadSession::~TDownloadSession()
{
    // One bound for the files and the recent list they go into.
    const auto deadline = TClock::now() + SaveWaitOnClose;
    WaitSaved(SaveWaitOnClose);
    m_recent.WaitIdle(
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now())));
    std::lock_guard lock(m_saving->Lock);
    m_saving->Notice = nullptr;
}

void TDownloadSession::Connected(const QString& serial, const QDateTime& at)
{
    ++m_memoryEvents;
    m_guard.Connected(serial, at);
}

void TDownloadSession::Reconnected(const QString& serial, const QDateTime& at)
{
    m_guard.Reconnected(serial, at);
}

void TDownloadSession::NotIdentified(const QDateTime& at)
{
    m_guard.NotIdentified(at);
}

void TDownloadSession::UnitIdentified(const QString& serial, const QDateTime& at)
{
    m_guard.Identified(serial, at);
}

void TDownloadSession::SurveyStarted(const QDateTime& at)
{
    ++m_memoryEvents;
    m_guard.SurveyStarted(at);
}

void TDownloadSession::MemoryCleared()
{
    ++m_memoryEvents;
    m_guard.MemoryCleared();
}

QString TDownloadSession::ClearMemoryWarning(const QDateTime& now) const
{
    return m_guard.Question(now);
}

QString TDownloadSession::BeginDownload(const QString& dataDir, const QDateTime& started)
{
    m_writer.reset();
    m_serial = m_guard.Serial();
    m_started = started;
    m_writeProblem.clear();
    m_nextCheck = TClock::now() + WriteCheckInterval;
    m_downloading = true;
    m_cancelled = false;
    try {
        m_writer = std::make_unique<TDownloadWriter>(dataDir, m_serial, started);
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

bool TDownloadSession::Received(QByteArrayView bytes)
{
    if (!m_writer)
        return false;
    m_writer->Append(bytes);
    if (!m_writeProblem.isEmpty())
        return false;
    const TClock::time_point now = TClock::now();
    if (now < m_nextCheck)
        return false;
    m_nextCheck = now + WriteCheckInterval;
    m_writeProblem = m_writer->WriteError();
    return !m_writeProblem.isEmpty();
}

QString TDownloadSession::WriteProblem() const
{
    return m_writeProblem;
}

bool TDownloadSession::Cancel()
{
    if (!m_downloading)
        return false;
    m_cancelled = true;
    return true;
}

TDownloadSession::TEnded TDownloadSession::EndDownload(const TDownloadResult& result,
                                                       const QString& unitSerial)
{
    TEnded ended;
    ended.Number = ++m_downloads;
    ended.Complete = result.End == deComplete;
    ended.Empty = ended.Complete && result.Lines == 0;
    // A Cancel that came before 'F' went out ends the download just as well.
    ended.Cancelled = m_cancelled && !ended.Complete;
    m_downloading = false;
    m_cancelled = false;
    // The unit does not stop sending because the program stopped reading.
    m_lineBusy = result.End == deAborted || result.End == deLineTooLong;
    // The dump names the unit that sent it, which need not be the one
    // connected: the file and the guard follow the unit on the line.
    const QString namedSerial = m_serial;
    if (!unitSerial.isEmpty() && unitSerial != m_serial) {
        m_guard.Identified(unitSerial, m_started);
        m_serial = unitSerial;
    }
    if (!m_writer) {
        m_guard.DownloadEnded(m_serial, m_started, ended.Complete, ended.Empty);
        return ended;
    }
    // A cut download counts at once; a complete one once its file is safe.
    if (!ended.Complete)
        m_guard.DownloadEnded(m_serial, m_started, false, false);
    ended.Path = m_writer->Path();
    ended.Saving = true;

    auto job = std::make_shared<TSaving::TJob>();
    job->Ended = ended;
    job->Serial = m_serial;
    job->Started = m_started;
    job->MemoryEvents = m_memoryEvents;
    {
        std::lock_guard lock(m_saving->Lock);
        m_saving->Jobs.push_back(job);
    }
    std::shared_ptr<TDownloadWriter> writer(std::move(m_writer));
    std::thread([saving = m_saving, job, writer, recent = m_recent.Writer(), namedSerial,
                 started = m_started]() mutable {
        TEnded done = job->Ended;
        done.Saving = false;
        const bool nothing = writer->BytesAppended() == 0;
        try {
            done.Path = writer->Finish(done.Complete);
            done.Saved = true;
        } catch (const Exception& error) {
            done.Path = writer->Path();
            done.Problem = error.Message();
        } catch (const std::exception& error) {
            done.Path = writer->Path();
            done.Problem = QString::fromUtf8(error.what());
        }
        writer.reset();
        if (!done.Path.isEmpty() && !job->Serial.isEmpty())
            done.Path = RenameForUnit(done.Path, started, namedSerial, job->Serial);
        // A unit that sent nothing, or only its end line, leaves nothing
        // worth a file or a place among the recent downloads.
        if (((nothing && done.Saved && QFileInfo(done.Path).size() == 0) || done.Empty) &&
            QFile::remove(done.Path)) {
            done.Path.clear();
            done.Problem.clear();
        }
        // Written by the recent list's own worker: a stalled list holds no save.
        if (!done.Path.isEmpty() && !done.Empty)
            recent(done.Path);
        std::lock_guard lock(saving->Lock);
        job->Ended = done;
        job->Finished = true;
        saving->Done.notify_all();
        if (saving->Notice)
            saving->Notice();
    }).detach();
    return ended;
}

void TDownloadSession::SetSavedNotice(std::function<void()> notice)
{
    std::lock_guard lock(m_saving->Lock);
    m_saving->Notice = std::move(notice);
}

std::vector<TDownloadSession::TEnded> TDownloadSession::TakeSaved()
{
    std::vector<std::shared_ptr<TSaving::TJob>> finished;
    {
        std::lock_guard lock(m_saving->Lock);
        auto& jobs = m_saving->Jobs;
        const auto unfinished = std::stable_partition(
            jobs.begin(), jobs.end(), [](const auto& job) { return job->Finished; });
        finished.assign(jobs.begin(), unfinished);
        jobs.erase(jobs.begin(), unfinished);
    }
    std::vector<TEnded> saved;
    for (const auto& job : finished) {
        const TEnded& ended = job->Ended;
        // A survey, a clear or a new connection since makes it count for nothing.
        if (ended.Complete && job->MemoryEvents == m_memoryEvents)
            m_guard.DownloadEnded(job->Serial, job->Started, true, ended.Saved || ended.Empty);
        if (!ended.Path.isEmpty() && !ended.Empty)
            m_recent.Show(ended.Path);
        saved.push_back(ended);
    }
    return saved;
}

bool TDownloadSession::Saving() const
{
    std::lock_guard lock(m_saving->Lock);
    return !m_saving->Jobs.empty();
}

bool TDownloadSession::WaitSaved(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_saving->Lock);
    return m_saving->Done.wait_for(lock, limit, [this] {
        return std::all_of(m_saving->Jobs.cbegin(), m_saving->Jobs.cend(),
                           [](const auto& job) { return job->Finished; });
    });
}

void TDownloadSession::Opened(const QString& path)
{
    m_recent.Add(path);
}

void TDownloadSession::SetRecentNotice(std::function<void()> notice)
{
    m_recent.SetNotice(std::move(notice));
}

void TDownloadSession::CheckRecent()
{
    m_recent.Check();
}

bool TDownloadSession::RecentChecked()
{
    return m_recent.Checked();
}

bool TDownloadSession::WaitRecent(std::chrono::milliseconds limit)
{
    return m_recent.WaitIdle(limit);
}

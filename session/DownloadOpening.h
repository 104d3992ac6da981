#pragma once

#include "store/DownloadReader.h"

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A saved download being read on a thread of its own, so the window stays
// responsive and can offer Cancel: started on construction, asked how far
// it has come, and taken once finished. Destroying it cancels the reading
// and waits for the thread.
class TDownloadOpening
{
public:
    // finished, when given, runs on the reading thread once it is done (to
    // wake the thread that waits).
    explicit TDownloadOpening(const QString& path, std::function<void()> finished = {});
    // For a reading made without one, started before anyone waited for it:
    // finished runs once, when the reading is done, on the reading thread, or
    // at once on the caller's when it already is.
    void WhenFinished(std::function<void()> finished);
    ~TDownloadOpening();

    TDownloadOpening(const TDownloadOpening&) = delete;
    TDownloadOpening& operator=(const TDownloadOpening&) = delete;

    // Any thread may ask; the reading stops at its next line.
    void Cancel() { m_cancel = true; }
    bool Finished() const { return m_finished; }
    // How far the reading has come, 0 to 99 until it has finished.
    int Percent() const;

    // Once finished: the download read; raises Exception with the reason when
    // it could not be read. Empty when it was cancelled.
    std::optional<TSavedDownload> Take();

private:
    void Run();

    QString m_path;
    std::mutex m_doneLock;
    std::function<void()> m_done;
    qint64 m_size = 0;
    std::atomic<qint64> m_read{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    // Written by the thread before it marks itself finished.
    std::optional<TSavedDownload> m_saved;
    std::exception_ptr m_error;
    bool m_cancelled = false;
    std::thread m_thread;
};

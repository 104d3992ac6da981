/*
 * Runs OpenSavedDownload on a thread started by the constructor, counting the characters read
 * against the file size for Percent. Its result, error or cancellation stays in members that Take
 * reads after joining the thread. The finished callback is handed over under a lock, so that it
 * runs on the thread or on the caller.
 */
#include "session/DownloadOpening.h"

#include "platform/Exception.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {

// Raised inside the reading to end it at a Cancel.
struct TCancelled
{
};

} // namespace

// m_thread is the last member, so the thread starts only after the path, callback and size it
// reads are set.
TDownloadOpening::TDownloadOpening(const QString& path, std::function<void()> finished)
    : m_path(path), m_done(std::move(finished)), m_size(QFileInfo(path).size()),
      m_thread([this] { Run(); })
{
}

TDownloadOpening::~TDownloadOpening()
{
    // Stops the reading at its next line before joining, so destruction does not wait for the
    // whole file.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TDownloadOpening::Run()
{
    try {
        m_saved = OpenSavedDownload(m_path, [this](const QString& line) {
            if (m_cancel)
                throw TCancelled();
            // The line as kept: its blanks and line end are not counted.
            m_read += line.size() + 2;
        });
    } catch (const TCancelled&) {
        m_cancelled = true;
    } catch (...) {
        m_error = std::current_exception();
    }
    m_finished = true;
    std::function<void()> done;
    {
        std::lock_guard lock(m_doneLock);
        done = std::move(m_done);
    }
    if (done)
        done();
}

void TDownloadOpening::WhenFinished(std::function<void()> finished)
{
    {
        std::lock_guard lock(m_doneLock);
        if (!m_finished) {
            m_done = std::move(finished);
            return;
        }
    }
    if (finished)
        finished();
}

int TDownloadOpening::Percent() const
{
    if (m_size <= 0)
        return 0;
    // The count only estimates the bytes read, so it is capped at 99: 1200 counted for a 1000-byte
    // file shows 99.
    return int(std::min<qint64>(99, m_read * 100 / m_size));
}

std::optional<TSavedDownload> TDownloadOpening::Take()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    if (m_cancelled)
        return std::nullopt;
    return std::move(m_saved);
}

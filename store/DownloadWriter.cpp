#include "store/DownloadWriter.h"

#include "platform/Exception.h"
#include "store/DownloadName.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using TClock = std::chrono::steady_clock;

// Bytes reach the file within this time, so a killed program loses no more.
constexpr auto kWritePeriod = std::chrono::milliseconds(200);
// Together with the write period, a power cut loses at most the last second.
constexpr auto kSyncPeriod = std::chrono::milliseconds(750);
// Far more than any unit holds: bytes the disk keeps refusing are dropped
// beyond it rather than filling the memory.
constexpr qint64 kMaxUnsaved = qint64(64) << 20;
constexpr int kMaxSameName = 1000;

void makeFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error)
        throw Exception(QStringLiteral("Cannot create folder \"%1\": %2")
                            .arg(folder, QString::fromStdString(error.message())));
}

// Returns the system's error number, 0 when the bytes are on the disk.
int syncToDisk(QFile& file)
{
    file.flush();
    const int fd = file.handle();
    if (fd < 0)
        return 0;
#if defined(Q_OS_WIN)
    return ::_commit(fd) == 0 ? 0 : errno;
#elif defined(Q_OS_LINUX)
    return ::fdatasync(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

// Makes a new or changed name in the folder survive a power cut. Some file
// systems refuse this; the name then lasts as long as they keep it anyway.
void syncFolder(const QString& folder)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(folder);
#else
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#endif
}

// A dangling link also blocks the name.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

TDownloadWriter::TDownloadWriter(const QString& dataDir, const QString& serial,
                                 const QDateTime& started)
    : m_folder(DownloadsFolder(dataDir)), m_stem(DownloadFileStem(started, serial))
{
    makeFolder(m_folder);
    for (int n = 1;; ++n) {
        const QString path = JoinPath(m_folder, NumberedDownloadName(m_stem, n));
        if (n > kMaxSameName)
            throw Exception(
                QStringLiteral("Cannot create file \"%1\": too many files of that name").arg(path));
        m_file.setFileName(path);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_path = path;
            break;
        }
        if (!nameTaken(path))
            throw Exception(
                QStringLiteral("Cannot create file \"%1\": %2").arg(path, m_file.errorString()));
    }
    m_thread = std::thread([this] { Run(); });
}

TDownloadWriter::~TDownloadWriter()
{
    try {
        Finish(false);
    } catch (...) {
        // The owner is going away; the file keeps every byte that could be written.
    }
}

void TDownloadWriter::Append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    std::lock_guard lock(m_lock);
    if (m_stop || m_overflow || m_pending.size() + m_backlogSize + bytes.size() > kMaxUnsaved) {
        // Nothing after a gap is written, so the file stays a true beginning.
        if (!m_overflow && !m_stop && m_error.isEmpty())
            m_error =
                QStringLiteral("Cannot write to \"%1\": the disk takes no more bytes").arg(m_path);
        m_overflow = true;
        m_dropped += bytes.size();
        return;
    }
    m_pending.append(bytes.data(), bytes.size());
    m_appended += bytes.size();
}

QString TDownloadWriter::WriteError() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

qint64 TDownloadWriter::BytesAppended() const
{
    std::lock_guard lock(m_lock);
    return m_appended + m_dropped;
}

void TDownloadWriter::Run()
{
    try {
        syncFolder(m_folder);
        auto lastSync = TClock::now();
        bool unsynced = false;
        for (;;) {
            bool stopping = false;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait_for(lock, kWritePeriod, [this] { return m_stop; });
                stopping = m_stop;
                if (m_backlog.isEmpty()) {
                    m_backlog.swap(m_pending);
                } else {
                    m_backlog.append(m_pending);
                    m_pending.resize(0);
                }
                m_backlogSize = m_backlog.size();
            }
            if (!m_backlog.isEmpty() && WriteBacklog())
                unsynced = true;
            const auto now = TClock::now();
            if (unsynced && (stopping || now - lastSync >= kSyncPeriod)) {
                if (const int error = syncToDisk(m_file); error != 0) {
                    RecordError(QString::fromStdString(std::generic_category().message(error)));
                    std::lock_guard lock(m_lock);
                    m_syncFailed = true;
                }
                lastSync = now;
                unsynced = false;
            }
            if (stopping)
                return;
        }
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
}

bool TDownloadWriter::WriteBacklog()
{
    bool wrote = false;
    // A write can stop short of the end; the next one then says why.
    while (!m_backlog.isEmpty()) {
        const qint64 written = m_file.write(m_backlog);
        if (written <= 0) {
            RecordError(m_file.errorString());
            break;
        }
        m_backlog.remove(0, written);
        wrote = true;
    }
    std::lock_guard lock(m_lock);
    m_backlogSize = m_backlog.size();
    return wrote;
}

void TDownloadWriter::RecordError(const QString& error)
{
    std::lock_guard lock(m_lock);
    if (m_error.isEmpty())
        m_error = QStringLiteral("Cannot write to \"%1\": %2").arg(m_path, error);
}

QString TDownloadWriter::Finish(bool complete)
{
    if (m_finished)
        return m_path;
    m_finished = true;
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_file.close();
    if (!complete)
        RenameIncomplete();

    std::lock_guard lock(m_lock);
    const qint64 missing = m_backlog.size() + m_dropped;
    if (missing > 0)
        throw Exception(QStringLiteral("The download was not saved whole: %1 of its %2 bytes are "
                                       "missing from \"%3\". %4")
                            .arg(missing)
                            .arg(m_appended + m_dropped)
                            .arg(m_path, m_error));
    if (m_syncFailed)
        throw Exception(
            QStringLiteral("The download may not be safe on the disk. %1").arg(m_error));
    return m_path;
}

void TDownloadWriter::RenameIncomplete()
{
    QString base = QFileInfo(m_path).fileName();
    base.chop(DownloadSuffix.size());
    const QString stem = base + QStringLiteral(" incomplete");
    for (int n = 1; n <= kMaxSameName; ++n) {
        const QString target = JoinPath(m_folder, NumberedDownloadName(stem, n));
        if (QFile::rename(m_path, target)) {
            m_path = target;
            syncFolder(m_folder);
            return;
        }
        if (!nameTaken(target))
            return;
    }
}

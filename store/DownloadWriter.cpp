#include "store/DownloadWriter.h"

#include "platform/Exception.h"
#include "platform/FileSync.h"
#include "platform/NewFile.h"
#include "store/DownloadName.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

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

// Creates the folder and those above it that are missing; returns the ones
// it made, the highest first.
QStringList makeFolder(const QString& folder)
{
    QStringList missing;
    for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error)
        throw Exception(QStringLiteral("Cannot create folder \"%1\": %2")
                            .arg(folder, QString::fromStdString(error.message())));
    return missing;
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
    m_madeFolders = makeFolder(m_folder);
    for (int n = 1;; ++n) {
        const QString path = JoinPath(m_folder, IncompleteDownloadName(m_stem, n));
        if (n > kMaxSameName)
            throw Exception(
                QStringLiteral("Cannot create file \"%1\": too many files of that name").arg(path));
        // The name it is to take when complete must be free as well.
        if (nameTaken(JoinPath(m_folder, NumberedDownloadName(m_stem, n))))
            continue;
        if (CreateNewFile(m_file, path)) {
            m_path = path;
            m_number = n;
            break;
        }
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
    if (m_stop || m_overflow || m_threadFailed ||
        m_pending.size() + m_backlogSize + bytes.size() > kMaxUnsaved) {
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
        // The new name, and each folder made for it, in the folder above.
        SyncFolder(m_folder);
        for (const QString& made : std::as_const(m_madeFolders))
            SyncFolder(QFileInfo(made).path());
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
                if (const int error = SyncFileData(m_file); error != 0) {
                    RecordError(SystemErrorText(error));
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
        // What is still queued, and all that comes later, is missing.
        std::lock_guard lock(m_lock);
        m_threadFailed = true;
        m_dropped += m_pending.size();
        m_appended -= m_pending.size();
        m_pending.clear();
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

    qint64 missing = 0;
    bool syncFailed = false;
    QString error;
    {
        std::lock_guard lock(m_lock);
        missing = m_backlog.size() + m_pending.size() + m_dropped;
        syncFailed = m_syncFailed;
        error = m_error;
    }
    if (missing > 0)
        throw Exception(QStringLiteral("The download was not saved whole: %1 of its %2 bytes are "
                                       "missing from \"%3\". %4")
                            .arg(missing)
                            .arg(BytesAppended())
                            .arg(m_path, error));
    if (syncFailed)
        throw Exception(QStringLiteral("The download may not be safe on the disk. %1").arg(error));
    if (complete)
        RenameComplete();
    return m_path;
}

void TDownloadWriter::RenameComplete()
{
    int error = 0;
    for (int n = m_number; n <= kMaxSameName; ++n) {
        const QString target = JoinPath(m_folder, NumberedDownloadName(m_stem, n));
        error = RenameNoReplace(m_path, target);
        if (error == 0) {
            m_path = target;
            // Some file systems refuse this; they keep the name anyway.
            SyncFolder(m_folder);
            return;
        }
        if (error != EEXIST)
            break;
    }
    throw Exception(QStringLiteral("Cannot name the complete download \"%1\": %2")
                        .arg(JoinPath(m_folder, NumberedDownloadName(m_stem, m_number)),
                             SystemErrorText(error)));
}

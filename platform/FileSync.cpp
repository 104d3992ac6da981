/*
 * Wraps the system calls that push file data and folder entries to disk. It also renames without
 * replacing the target and opens a file for reading only after checking what it is. Each function
 * returns an errno value, a bool or a TPlainFileOpen, and SystemErrorText turns an errno into
 * text. Platform branches choose the call: Linux, other POSIX systems, or Windows.
 */
#include "platform/FileSync.h"

#include <QFileInfo>
#include <cerrno>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

int SyncFileData(QFileDevice& file)
{
    // QFileDevice gives no errno for a failed flush, so EIO stands in.
    if (!file.flush())
        return EIO;
    const int fd = file.handle();
    // A device without a descriptor has nothing further to sync and counts as success.
    if (fd < 0)
        return 0;
#if defined(Q_OS_WIN)
    return ::_commit(fd) == 0 ? 0 : errno;
#elif defined(Q_OS_LINUX)
    // fdatasync skips metadata not needed to read the data back.
    return ::fdatasync(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

bool SyncFolder(const QString& folder)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(folder);
    return true;
#else
    // O_DIRECTORY makes the open fail unless the path is a folder.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

int RenameNoReplace(const QString& from, const QString& to)
{
#if defined(Q_OS_LINUX)
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the kernel fail with EEXIST, in the same step, when the target
    // exists.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    // EINVAL or ENOSYS mean the flag is unsupported here; any other error is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a second name, then the first goes.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
#else
    const QFileInfo taken(to);
    // isSymLink catches a dangling link, for which exists() is false.
    if (taken.exists() || taken.isSymLink())
        return EEXIST;
    return QFile::rename(from, to) ? 0 : EIO;
#endif
}

QString SystemErrorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

TPlainFileOpen OpenPlainFile(const QString& path, qint64 maxBytes, QFile& file, QString& error)
{
#if defined(Q_OS_UNIX)
    // O_NONBLOCK keeps a FIFO or device from blocking the open, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = SystemErrorText(errno);
        return TPlainFileOpen::Failed;
    }
    struct stat status
    {
    };
    // Type and size come from the open descriptor, so they describe the file that will be read.
    if (::fstat(fd, &status) != 0) {
        error = SystemErrorText(errno);
        ::close(fd);
        return TPlainFileOpen::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return S_ISDIR(status.st_mode) ? TPlainFileOpen::Folder : TPlainFileOpen::NotAFile;
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        return TPlainFileOpen::TooLarge;
    }
    // With AutoCloseHandle, file takes the descriptor and closes it when the file closes.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return TPlainFileOpen::Failed;
    }
    return TPlainFileOpen::Opened;
#else
    const QFileInfo info(path);
    if (info.isDir())
        return TPlainFileOpen::Folder;
    if (info.exists() && !info.isFile())
        return TPlainFileOpen::NotAFile;
    if (info.size() > maxBytes)
        return TPlainFileOpen::TooLarge;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return TPlainFileOpen::Failed;
    }
    return TPlainFileOpen::Opened;
#endif
}

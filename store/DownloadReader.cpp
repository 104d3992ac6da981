#include "store/DownloadReader.h"

#include "platform/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

QString osMessage(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

Exception tooLarge(const QString& path)
{
    return Exception(QStringLiteral("\"%1\" is not an ECM download: it is larger than %2 MB, "
                                    "more than a unit's memory holds.")
                         .arg(path)
                         .arg(MaxDownloadBytes >> 20));
}

// Opens only a plain file. On POSIX the check is made on the file that was
// opened, and without blocking, so a pipe or device put in its place cannot
// hang the program.
void openPlainFile(const QString& path, QFile& file)
{
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, osMessage(errno)));
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, osMessage(error)));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (S_ISDIR(status.st_mode))
            throw Exception(QStringLiteral("\"%1\" is a folder, not an ECM download.").arg(path));
        throw Exception(
            QStringLiteral("\"%1\" is not an ECM download: it is not a file.").arg(path));
    }
    if (status.st_size > MaxDownloadBytes) {
        ::close(fd);
        throw tooLarge(path);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString()));
    }
#else
    const QFileInfo info(path);
    if (info.isDir())
        throw Exception(QStringLiteral("\"%1\" is a folder, not an ECM download.").arg(path));
    if (info.exists() && !info.isFile())
        throw Exception(
            QStringLiteral("\"%1\" is not an ECM download: it is not a file.").arg(path));
    if (info.size() > MaxDownloadBytes)
        throw tooLarge(path);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString()));
#endif
}

} // namespace

TDownloadReadInfo ReadDownloadLines(const QString& path,
                                    const TDownloadLineSplitter::TLineSink& lineRead)
{
    QFile file;
    openPlainFile(path, file);

    TDownloadLineSplitter splitter;
    TDownloadReadInfo info;
    const auto countLine = [&](const QString& line) {
        ++info.lineCount;
        if (lineRead)
            lineRead(line);
    };
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    while (!splitter.Ended()) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
        if (got == 0)
            break;
        // The size was checked on opening; a file that grows since is cut here.
        if (info.bytesRead + got > MaxDownloadBytes)
            throw tooLarge(path);
        info.bytesRead += splitter.Feed(QByteArrayView(chunk.constData(), got), countLine);
    }
    info.end = splitter.End();
    return info;
}

TSavedDownload OpenSavedDownload(const QString& path,
                                 const TDownloadLineSplitter::TLineSink& lineRead)
{
    TSavedDownload saved;
    saved.path = path;
    TECMDumpReader reader(saved.data);
    const TDownloadReadInfo info = ReadDownloadLines(path, [&](const QString& line) {
        if (lineRead)
            lineRead(line);
        reader.AddLine(line);
    });
    reader.Finish();
    if (saved.data.CoreCount() == 0)
        throw Exception(
            QStringLiteral("\"%1\" is not an ECM download: no core could be read from it.")
                .arg(path));
    saved.complete = info.Complete();
    saved.lineCount = info.lineCount;
    return saved;
}

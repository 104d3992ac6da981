/*
 * Reads a saved download back in 64 KB chunks through TDownloadLineSplitter, the same line rules
 * the live download uses. OpenSavedDownload feeds every kept line to a TECMDumpReader that fills a
 * fresh TECMData. Opening goes through OpenPlainFile with the size cap, and each refusal becomes
 * an Exception naming the path. The byte count is checked again while reading. Completeness rests
 * on both the end line and the file's name.
 */
#include "store/DownloadReader.h"

#include "platform/Exception.h"
#include "platform/FileSync.h"
#include "store/DownloadName.h"

#include <QFile>

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

Exception tooLarge(const QString& path)
{
    // Shifting by 20 turns bytes into whole megabytes: 8 << 20 gives 8.
    return Exception(QStringLiteral("\"%1\" is not an ECM download: it is larger than %2 MB, "
                                    "more than a unit's memory holds.")
                         .arg(path)
                         .arg(MaxDownloadBytes >> 20));
}

// Only a plain file is read, and opening it never waits on a pipe or device.
void openPlainFile(const QString& path, QFile& file)
{
    QString error;
    // Opened returns with the file open; each other case listed throws an Exception that names the
    // path.
    switch (OpenPlainFile(path, MaxDownloadBytes, file, error)) {
    case TPlainFileOpen::Opened:
        return;
    case TPlainFileOpen::Failed:
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, error));
    case TPlainFileOpen::Folder:
        throw Exception(QStringLiteral("\"%1\" is a folder, not an ECM download.").arg(path));
    case TPlainFileOpen::NotAFile:
        throw Exception(
            QStringLiteral("\"%1\" is not an ECM download: it is not a file.").arg(path));
    case TPlainFileOpen::TooLarge:
        throw tooLarge(path);
    }
}

} // namespace

TDownloadReadInfo ReadDownloadLines(const QString& path,
                                    const TDownloadLineSplitter::TLineSink& lineRead)
{
    QFile file;
    openPlainFile(path, file);

    TDownloadLineSplitter splitter;
    TDownloadReadInfo info;
    // Kept lines are counted here before being passed on, so lineCount is right even when lineRead
    // is null.
    const auto countLine = [&](const QString& line) {
        ++info.lineCount;
        if (lineRead)
            lineRead(line);
    };
    // One buffer is reused for every read; it is left unfilled because only the first got bytes
    // are ever looked at.
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    // Reading stops at the end of the file, or as soon as the splitter meets the end line or an
    // overlong line.
    while (!splitter.Ended()) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
        if (got == 0)
            break;
        // The size was checked on opening; a file that grows since is cut here.
        if (info.bytesRead + got > MaxDownloadBytes)
            throw tooLarge(path);
        // Only what Feed took is added: when an end line arrives 100 bytes into a 64 KB chunk,
        // bytesRead grows by 100.
        info.bytesRead += splitter.Feed(QByteArrayView(chunk.constData(), got), countLine);
    }
    // A last "!" or ">" line without its line feed still completes the download here; an already
    // ended splitter returns its state unchanged.
    info.end = splitter.InputEnded();
    return info;
}

TSavedDownload OpenSavedDownload(const QString& path,
                                 const TDownloadLineSplitter::TLineSink& lineRead)
{
    TSavedDownload saved;
    saved.path = path;
    // The reader fills only saved.data, so the caller's data is untouched when an exception
    // leaves.
    TECMDumpReader reader(saved.data);
    const TDownloadReadInfo info = ReadDownloadLines(path, [&](const QString& line) {
        if (lineRead)
            lineRead(line);
        // lineRead sees each line before the reader does, so an exception it raises stops the
        // reading before that line is added.
        reader.AddLine(line);
    });
    reader.Finish();
    if (saved.data.CoreCount() == 0)
        throw Exception(
            QStringLiteral("\"%1\" is not an ECM download: no core could be read from it.")
                .arg(path));
    // A file still named incomplete may hold its end line without being
    // whole on the disk: the name has the last word.
    saved.complete = info.Complete() && !NamedIncomplete(path);
    // This counts the non-empty lines passed on, not the splitter's LinesEnded, which also counts
    // empty lines and the end line.
    saved.lineCount = info.lineCount;
    return saved;
}

/*
 * Keeps a most-recent-first list of at most MaxEntries absolute paths in a UTF-8 text file, one
 * per line. Add puts the path into m_unwritten and rereads the file to pick up paths that another
 * window wrote. It merges the two lists, new ones first, and rewrites the whole file through
 * QSaveFile. m_unwritten is emptied only after a write succeeds, so unsaved additions are tried
 * again with the next Add. Paths compare case-insensitively on Windows and exactly elsewhere.
 */
#include "store/RecentDownloads.h"

#include "platform/FileSync.h"
#include "store/DownloadName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>

namespace {

// Five paths need far less; a larger file is not ours and is not read whole.
constexpr qint64 kMaxListBytes = 64 * 1024;

QString absolute(const QString& path)
{
    // cleanPath folds ".", ".." and doubled separators, so "/a/./b/../c" and "/a/c" become one
    // entry.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool samePath(const QString& a, const QString& b)
{
#if defined(Q_OS_WIN)
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

// A line break in a path would split it in the list.
bool fitsInList(const QString& path)
{
    return !path.isEmpty() && !path.contains(u'\n') && !path.contains(u'\r');
}

} // namespace

TRecentDownloads::TRecentDownloads(const QString& folder)
    : m_listPath(JoinPath(folder, QString(FileName)))
{
    Read();
}

bool TRecentDownloads::Add(const QString& path)
{
    const QString entry = absolute(path);
    if (!fitsInList(entry))
        return false;
    // Removing before prepending moves a file already listed to the front instead of listing it
    // twice.
    m_unwritten.removeIf([&entry](const QString& kept) { return samePath(kept, entry); });
    m_unwritten.prepend(entry);
    while (m_unwritten.size() > MaxEntries)
        m_unwritten.removeLast();
    // Another window may have added files since this one read the list.
    Read();
    // Example: unwritten ["C","A"] and file ["B","A","D","E","F"] merge to ["C","A","B","D","E"],
    // with A once and F past the fifth place dropped. When Read fails, the list held before is
    // merged instead.
    QStringList merged = m_unwritten;
    for (const QString& path : std::as_const(m_paths)) {
        const bool known =
            std::any_of(merged.cbegin(), merged.cend(),
                        [&path](const QString& kept) { return samePath(kept, path); });
        if (!known && merged.size() < MaxEntries)
            merged.append(path);
    }
    m_paths = merged;
    if (!Write())
        return false;
    m_unwritten.clear();
    return true;
}

QStringList TRecentDownloads::Entries() const
{
    QStringList shown;
    for (const QString& path : m_paths) {
        // Files that no longer exist are hidden but stay kept, so a file that comes back
        // reappears.
        if (QFileInfo(path).isFile())
            shown.append(path);
    }
    return shown;
}

bool TRecentDownloads::Read()
{
    // Opened without waiting: a pipe or device in the list's place must not
    // hang the window's start.
    QFile file;
    QString error;
    const TPlainFileOpen opened =
        OpenPlainFile(m_listPath, std::numeric_limits<qint64>::max(), file, error);
    if (opened != TPlainFileOpen::Opened) {
        // Nothing at the path means an empty list. A folder, device or unreadable file there
        // returns false and leaves m_paths as it was.
        if (opened != TPlainFileOpen::Failed || QFileInfo::exists(m_listPath))
            return false;
        m_paths.clear();
        return true;
    }
    m_paths.clear();
    // Only the first kMaxListBytes bytes are read; the rest of a longer file is ignored, and a
    // line cut at that point is read as it stands.
    const QString text = QString::fromUtf8(file.read(kMaxListBytes));
    for (QString line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // A carriage return left by CRLF line ends is dropped.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (m_paths.size() == MaxEntries)
            break;
        // Relative paths and paths with breaks are skipped, duplicates are dropped below, and
        // reading stops once MaxEntries paths are kept.
        if (!fitsInList(line) || QDir::isRelativePath(line))
            continue;
        const bool known =
            std::any_of(m_paths.cbegin(), m_paths.cend(),
                        [&line](const QString& kept) { return samePath(kept, line); });
        if (!known)
            m_paths.append(line);
    }
    return true;
}

bool TRecentDownloads::Write() const
{
    QSaveFile file(m_listPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (const QString& path : m_paths)
        text += path.toUtf8() + '\n';
    // QSaveFile replaces the list only on commit, so a failed or short write leaves the old list
    // whole.
    return file.write(text) == text.size() && file.commit();
}

/*
 * Builds the folder, stem and numbered complete or incomplete names of saved downloads, and tells
 * incomplete names apart by their file name alone.
 */
#include "store/DownloadName.h"

#include "platform/Exception.h"

#include <QFileInfo>
#include <QRegularExpression>

QString DownloadsFolder(const QString& dataDir)
{
    if (dataDir.isEmpty())
        throw Exception(QStringLiteral("Cannot save the download: no data folder is set"));
    return JoinPath(dataDir, QStringLiteral("Downloads"));
}

QString DownloadFileStem(const QDateTime& started, const QString& serial)
{
    // An invalid start time falls back to the current local time, so a stem is always produced.
    const QDateTime local =
        started.isValid() ? started.toLocalTime() : QDateTime::currentDateTime();
    return local.toString(QStringLiteral("yy-MM-dd HHmmss")) + u'#' + SafeFileNamePart(serial);
}

QString NumberedDownloadName(const QString& stem, int n)
{
    // Example: n = 1 gives "stem.ecmdump" and n = 3 gives "stem (3).ecmdump"; zero and negative n
    // are treated as 1.
    if (n <= 1)
        return stem + DownloadSuffix;
    return QStringLiteral("%1 (%2)").arg(stem).arg(n) + DownloadSuffix;
}

QString IncompleteDownloadName(const QString& stem, int n)
{
    if (n <= 1)
        return stem + QStringLiteral(" incomplete") + DownloadSuffix;
    return QStringLiteral("%1 (%2) incomplete").arg(stem).arg(n) + DownloadSuffix;
}

bool NamedIncomplete(const QString& path)
{
    // The newer " (n) incomplete.ecmdump" also matches, since it ends in " incomplete.ecmdump";
    // matching only the file name keeps a folder called "incomplete" from counting.
    static const QRegularExpression incomplete(
        QStringLiteral(" incomplete( \\(\\d+\\))?\\.ecmdump$"),
        QRegularExpression::CaseInsensitiveOption);
    return incomplete.match(QFileInfo(path).fileName()).hasMatch();
}

QString JoinPath(const QString& folder, const QString& name)
{
    // Example: "a/" and "a" both give "a/b"; an empty folder gives "/b".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

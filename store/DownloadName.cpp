#include "store/DownloadName.h"

#include "platform/Exception.h"

namespace {

// Keeps "<time>#<serial> (n) incomplete.ecmdump" well inside the 255-byte
// limit of a file name.
constexpr qsizetype kMaxNamePart = 64;

} // namespace

QString DownloadsFolder(const QString& dataDir)
{
    if (dataDir.isEmpty())
        throw Exception(QStringLiteral("Cannot save the download: no data folder is set"));
    return JoinPath(dataDir, QStringLiteral("Downloads"));
}

QString DownloadFileStem(const QDateTime& started, const QString& serial)
{
    const QDateTime local =
        started.isValid() ? started.toLocalTime() : QDateTime::currentDateTime();
    return local.toString(QStringLiteral("yy-MM-dd HHmmss")) + u'#' + SafeFileNamePart(serial);
}

QString SafeFileNamePart(const QString& text)
{
    QString safe = text.left(kMaxNamePart);
    for (QChar& c : safe) {
        const char16_t code = c.unicode();
        if (code < 32 || code == 0x7F || c.isSurrogate() || QStringView(u"\"*/:<>?\\|").contains(c))
            c = u'_';
    }
    return safe;
}

QString NumberedDownloadName(const QString& stem, int n)
{
    if (n <= 1)
        return stem + DownloadSuffix;
    return QStringLiteral("%1 (%2)").arg(stem).arg(n) + DownloadSuffix;
}

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

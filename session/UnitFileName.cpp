#include "session/UnitFileName.h"

#include "store/DownloadName.h"

#include <QFile>
#include <QFileInfo>

QString RenameForUnit(const QString& path, const QDateTime& started, const QString& namedSerial,
                      const QString& unitSerial)
{
    const QFileInfo info(path);
    const QString oldStem = DownloadFileStem(started, namedSerial);
    if (unitSerial == namedSerial || !info.fileName().startsWith(oldStem))
        return path;
    // What follows the stem: " incomplete", a number, the suffix.
    QString rest = info.fileName().mid(oldStem.size());
    if (rest.startsWith(QLatin1String(" ("))) {
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        rest = rest.mid(close + 1);
    }
    const QString newStem = DownloadFileStem(started, unitSerial);
    for (int n = 1; n < 100; ++n) {
        const QString number = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        const QString target = JoinPath(info.path(), newStem + number + rest);
        if (QFileInfo::exists(target))
            continue;
        // A rename onto a name taken meanwhile fails rather than replaces.
        return QFile::rename(path, target) ? target : path;
    }
    return path;
}

/*
 * Renames a download from the stem for one serial to the stem for another, keeping what follows
 * the stem and trying numbered names until one is free.
 */
#include "session/UnitFileName.h"

#include "platform/FileSync.h"
#include "store/DownloadName.h"

#include <QFileInfo>
#include <cerrno>

QString RenameForUnit(const QString& path, const QDateTime& started, const QString& namedSerial,
                      const QString& unitSerial)
{
    const QFileInfo info(path);
    const QString oldStem = DownloadFileStem(started, namedSerial);
    if (unitSerial == namedSerial || !info.fileName().startsWith(oldStem))
        return path;
    // What follows the stem: " incomplete", a number, the suffix.
    QString rest = info.fileName().mid(oldStem.size());
    // A number after the old stem is dropped and chosen anew: "<stem> (2) incomplete.ecmdump"
    // leaves " incomplete.ecmdump", tried with the new stem alone, then " (2)", " (3)" and so on.
    // With no ')', indexOf gives -1 and rest stays whole.
    if (rest.startsWith(QLatin1String(" ("))) {
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        rest = rest.mid(close + 1);
    }
    const QString newStem = DownloadFileStem(started, unitSerial);
    for (int n = 1; n < 100; ++n) {
        const QString number = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        const QString target = JoinPath(info.path(), newStem + number + rest);
        // A name taken, even meanwhile, is never replaced: the next is tried.
        const int error = RenameNoReplace(path, target);
        if (error == 0) {
            SyncFolder(info.path());
            return target;
        }
        // Any error but an existing target keeps the old path, and so do 99 names all taken.
        if (error != EEXIST)
            return path;
    }
    return path;
}

/*
 * Saves bytes under the first free numbered name in a folder. It tries "<stem>.<suffix>", then
 * "<stem> (2).<suffix>" and on up to 1000, moving to the next number whenever WriteNewFile returns
 * false.
 */
#include "record/RecordFiles.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMaxSameNameFiles = 1000;

} // namespace

QString WriteNumberedNewFile(const QString& folder, const QString& stem, const QString& suffix,
                             const QByteArray& bytes)
{
    const QDir dir(folder);
    for (int n = 1; n <= kMaxSameNameFiles; ++n) {
        const QString name = n == 1 ? stem + u'.' + suffix
                                    : QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix);
        const QString path = dir.filePath(name);
        if (WriteNewFile(path, bytes))
            return path;
    }
    // The error names the unnumbered path.
    throw Exception(QStringLiteral("Cannot create file \"%1\": too many files of that name")
                        .arg(dir.filePath(stem + u'.' + suffix)));
}

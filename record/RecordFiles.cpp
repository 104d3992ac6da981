#include "record/RecordFiles.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMaxSameNameFiles = 1000;

} // namespace

bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        // Anything already there, a dangling link included, takes the name.
        const QFileInfo existing(path);
        if (existing.exists() || existing.isSymLink())
            return false;
        throw Exception(
            QStringLiteral("Cannot create file \"%1\": %2").arg(path, file.errorString()));
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + done, bytes.size() - done);
        if (step <= 0)
            break;
        done += step;
    }
    bool written = done == bytes.size();
    QString error = file.errorString();
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        written = false;
        error = file.errorString();
    }
    if (!written) {
        file.remove();
        throw Exception(QStringLiteral("Cannot write file \"%1\": %2").arg(path, error));
    }
    return true;
}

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
    throw Exception(QStringLiteral("Cannot create file \"%1\": too many files of that name")
                        .arg(dir.filePath(stem + u'.' + suffix)));
}

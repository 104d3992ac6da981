#include "platform/NewFile.h"

#include "platform/Exception.h"

#include <QFileInfo>

bool CreateNewFile(QFile& file, const QString& path)
{
    file.setFileName(path);
    // Unbuffered: a write that fails (a full disk) fails there, not in a
    // flush whose error close() would hide.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return true;
    // Anything already there, a dangling link included, takes the name.
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink())
        return false;
    throw Exception(QStringLiteral("Cannot create file \"%1\": %2").arg(path, file.errorString()));
}

bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file;
    if (!CreateNewFile(file, path))
        return false;
    // A short write is no error yet: the next one says why it stopped.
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
        // Only our own half-written file goes.
        file.remove();
        throw Exception(QStringLiteral("Cannot write file \"%1\": %2").arg(path, error));
    }
    return true;
}

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// Byte i of the stream the writer child appends: every value 0x00-0xFF turns
// up, line feeds and NULs included, so the file must hold it byte for byte.
inline char PacedByte(qint64 i)
{
    return char((i * 131 + (i >> 9)) & 0xFF);
}

inline QByteArray PacedBytes(qint64 from, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        bytes[i] = PacedByte(from + i);
    return bytes;
}

// Up to `size` bytes from `at`, as a port hands over a piece of what arrived.
inline QByteArrayView Piece(const QByteArray& bytes, qsizetype at, qsizetype size)
{
    return QByteArrayView(bytes.constData() + at, std::min(size, bytes.size() - at));
}

inline QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs an action in a child process, for what must not touch the test
// process itself (resource limits). Returns whether the action returned true.
inline bool InChildProcess(const std::function<bool()>& action)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(action() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

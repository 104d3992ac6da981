/*
 * Converts text to Latin-1 bytes and back.
 */
#include "platform/Latin1.h"

#include <QList>

QByteArray ToLatin1(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Going through UCS-4 makes a character outside the BMP a single "?".
    for (char32_t code : text.toUcs4())
        bytes.append(code <= 0xFF ? char(code) : '?');
    return bytes;
}

QString FromLatin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

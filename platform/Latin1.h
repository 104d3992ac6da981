#pragma once

#include <QByteArray>
#include <QString>

// 8-bit text as the unit and the data name use it: ISO-8859-1, where bytes
// 0x00-0xFF are U+0000-U+00FF. A character outside that range becomes "?".
QByteArray ToLatin1(const QString& text);
QString FromLatin1(const QByteArray& bytes);

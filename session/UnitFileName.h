#pragma once

#include <QDateTime>
#include <QString>

// A saved download named after one unit that turned out to come from
// another (the cable was moved to another unit on the same port): renamed
// after the unit that sent it, its state and number kept ("<stem>
// incomplete.ecmdump", " (2)"), never replacing a file. Returns the path
// the file has afterwards; the old one when it could not be renamed.
QString RenameForUnit(const QString& path, const QDateTime& started, const QString& namedSerial,
                      const QString& unitSerial);

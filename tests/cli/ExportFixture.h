#pragma once

#include "DumpText.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <map>

// A download as the unit sends it after 'F': cores out of time order, a name
// that cannot be a file name as it is, missing readings, a core whose Date
// number cannot be read (key -1), then the end line.
inline QByteArray ExportFixtureCores()
{
    const QByteArray odd = "*********************************\r\n"
                           "Name............: 33R/7:b\r\n"
                           "ECM Serial......: ECM03117 (3.02)\r\n"
                           "Date............: 24/01/03 10:00:00 (1704276000)\r\n"
                           "Battery (V).....: 11.9 (1201)\r\n"
                           "Temperature (C).: 22.5 (350)\r\n"
                           "Output (V)......: 2634.6 (8831548)\r\n"
                           "0.000, -9999, 0, 1, 1\r\n"
                           "-9999, 2.5, 0, 1, 2\r\n"
                           "0.020, 3.25, 0, 1, 3\r\n"
                           "0.031, 3.5, 0, 1, 4\r\n";
    const QByteArray undated = "*********************************\r\n"
                               "Name............: NODATE\r\n"
                               "ECM Serial......: ECM03117 (3.02)\r\n"
                               "Date............: 24/01/04 10:00:00\r\n"
                               "Battery (V).....: 12.0 (1201)\r\n"
                               "Temperature (C).: -30.4 (350)\r\n"
                               "Output (V)......: 1.5 (8831548)\r\n"
                               "0.000, 1.25, 0, 1, 1\r\n";
    return "\r\n" + UnitCoreText("CORE-B", 1704189600, 40, 0.0127) +
           UnitCoreText("CORE-A", 1704103200, 25, 0.011) + odd + undated;
}

inline QByteArray ExportFixtureDump()
{
    return ExportFixtureCores() + "End of memory!\r\n>";
}

// The core folders the fixture exports into, in key order.
inline QStringList ExportFixtureFolders()
{
    return {"-1-NODATE", "1704103200-CORE-A", "1704189600-CORE-B", "1704276000-33R_7_b"};
}

inline bool WriteFixtureFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray ReadFixtureFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every file below a folder by its path relative to it, with its bytes.
inline std::map<QString, QByteArray> FilesBelow(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = ReadFixtureFile(path);
    }
    return files;
}

// The CSV files below a folder by the name of the core folder they are in.
inline std::map<QString, QByteArray> CsvByCoreFolder(const QString& root)
{
    std::map<QString, QByteArray> files;
    for (const auto& [path, bytes] : FilesBelow(root)) {
        if (path.endsWith(".csv"))
            files[path.section('/', 0, 0)] = bytes;
    }
    return files;
}

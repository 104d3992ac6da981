#pragma once

#include "DumpText.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

// A core of a generated download.
struct TTestCore
{
    QByteArray name;
    qint64 key = 0;
    int points = 0;
};

// A download as the unit sends it, with the end line when complete.
inline QByteArray DownloadText(const std::vector<TTestCore>& cores, bool complete = true)
{
    QByteArray text = "\r\n";
    for (const TTestCore& core : cores)
        text += UnitCoreText(core.name, core.key, core.points, 0.002);
    if (complete)
        text += "End of memory!\r\n>";
    return text;
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The name the program gives a download started at `key` by unit ECM03117.
inline QString DownloadFileName(qint64 key)
{
    return QDateTime::fromSecsSinceEpoch(key).toString(QStringLiteral("yy-MM-dd HHmmss")) +
           QStringLiteral("#ECM03117.ecmdump");
}

// Writes `downloads` files of `coresEach` cores of `points` points into
// folder: core i of the season is "S-<i>", recorded ten minutes after core
// i - 1. Returns the paths in order.
inline QStringList WriteSeason(const QString& folder, int downloads, int coresEach, int points)
{
    QStringList paths;
    constexpr qint64 kFirst = 1704103200;
    for (int d = 0; d < downloads; ++d) {
        std::vector<TTestCore> cores;
        for (int c = 0; c < coresEach; ++c) {
            const int i = d * coresEach + c;
            cores.push_back({"S-" + QByteArray::number(i), kFirst + 600 * i, points});
        }
        const QString path = folder + u'/' + DownloadFileName(cores.front().key);
        if (!WriteFileBytes(path, DownloadText(cores)))
            return {};
        paths << path;
    }
    return paths;
}

#include "catalog/DepthLogRow.h"

inline TDepthLogRow LogRow(const QString& name, double top,
                           TWandDirection direction = TWandDirection::Down,
                           std::optional<double> length = std::nullopt, double trimTop = 0,
                           double trimBottom = 0, const QString& note = QString())
{
    TDepthLogRow row;
    row.CoreName = name;
    row.TopDepth = top;
    row.Direction = direction;
    row.Length = length;
    row.TrimTopMm = trimTop;
    row.TrimBottomMm = trimBottom;
    row.Note = note;
    return row;
}

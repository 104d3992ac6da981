/*
 * Supplies core text in the form the tests feed to TECMCore: six fixed-form header lines followed
 * by point lines. It gives either the fixed sample or a core with a chosen name, date number and
 * points, and it joins cores into a dump with a separator line before each.
 */
#pragma once

#include "QtPrinters.h"

#include <QStringList>

// The sample core as the unit sends it, and a dump of three such cores.
inline QStringList sampleCoreLines()
{
    return {"Name............: 33R71",
            "ECM Serial......: AQT7-003 (1.2)",
            "Date............: 19/01/14 19:42:58 (1547494978)",
            "Battery (V).....: 5.9 (608)",
            "Temperature (C).: 12.1 (350)",
            "Output (V)......: 2634.6 (8831548)",
            "0.000, 1.9,  0, 8713925, 3",
            "0.001, 1.9,  0, 8712854, 5",
            "0.002, 1.9,  0, 8708877, 12"};
}

inline QStringList coreLines(const QString& name, const QString& dateNumber,
                             const QStringList& points = {"0.000, 1.9,  0, 8713925, 3"})
{
    QStringList lines{"Name............: " + name,
                      "ECM Serial......: AQT7-003 (1.2)",
                      "Date............: 19/01/14 19:42:58 (" + dateNumber + ")",
                      "Battery (V).....: 5.9 (608)",
                      "Temperature (C).: 12.1 (350)",
                      "Output (V)......: 2634.6 (8831548)"};
    // The points are appended after the headers unchanged.
    return lines + points;
}

inline const QString kSeparator = QStringLiteral("*********************************");

inline QStringList dumpOf(const QList<QStringList>& cores)
{
    // N cores give N separators, one before each core and none after the last; an empty list gives
    // an empty dump.
    QStringList dump;
    for (const QStringList& core : cores)
        dump << kSeparator << core;
    return dump;
}

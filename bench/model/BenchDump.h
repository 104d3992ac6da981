/*
 * Builds in memory the text of a dump as the unit writes it: per core, seven header lines (the
 * star rule, name, serial, date, battery, temperature and output) and then one line per point, all
 * ended by a bare line feed. The model benchmarks parse this text so that they all read the same
 * bytes.
 */
#pragma once

#include <QByteArray>
#include <cstdio>

// The dump the model's benchmarks read: cores of points written as the unit
// sends them, 200 cores of 1,000 points making about 200,000 lines.
inline constexpr int kBenchDumpCores = 200;
inline constexpr int kBenchDumpPoints = 1000;

inline QByteArray BenchDumpText(int cores, int points)
{
    QByteArray text;
    char line[96];
    for (int core = 0; core < cores; ++core) {
        // Keys step 600 per core, so core 0 has 1547494978 and core 1 has 1547495578.
        const int key = 1547494978 + core * 600;
        std::snprintf(line, sizeof line,
                      "*********************************\n"
                      "Name............: 33R%d\n"
                      "ECM Serial......: AQT7-003 (1.2)\n",
                      core);
        text += line;
        std::snprintf(line, sizeof line,
                      "Date............: 19/01/14 19:42:58 (%d)\n"
                      "Battery (V).....: 5.9 (608)\n",
                      key);
        text += line;
        text += "Temperature (C).: 12.1 (350)\nOutput (V)......: 2634.6 (8831548)\n";
        for (int p = 0; p < points; ++p) {
            // For p = 12 the line is "0.012, 6.2,  0, 8713481, 27", because 1 + 12 % 7 = 6, 12 %
            // 10 = 2, 8713925 - 444 = 8713481 and 3 + 24 = 27.
            std::snprintf(line, sizeof line, "%d.%03d, %d.%d,  0, %d, %d\n", p / 1000, p % 1000,
                          1 + p % 7, p % 10, 8713925 - p * 37, 3 + p * 2);
            text += line;
        }
    }
    return text;
}

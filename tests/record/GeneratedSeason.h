#pragma once
// A season of cores with everything known in whole millimetres and tenths
// of a microampere, so that a test can compute the record itself in integers.

#include "record/DepthLog.h"
#include "record/RecordInput.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

struct TSeasonPeak
{
    int64_t DepthMm;
    int HeightTenths;
};

// One core as the season made it; positions in mm, currents in tenths of uA.
struct TSeasonCore
{
    QString Name;
    QString Download;
    int32_t Key = 0;
    int64_t TopMm = 0;
    int64_t LengthMm = 0;
    bool Up = false;
    bool LengthInLog = true;
    int TrimTopMm = 0;
    int TrimBottomMm = 0;
    bool InLog = true;
    std::vector<std::pair<int64_t, int64_t>> Points; // position mm, current tenths
};

struct TGeneratedSeason
{
    std::vector<TSeasonCore> Cores;
    std::vector<TSeasonPeak> Peaks;
    // The section measured twice; the older measurement reads far too high.
    int TwiceSection = 120;
    int64_t OldOffsetTenths = 50;

    std::vector<TRecordMeasurement> Measurements() const
    {
        std::vector<TRecordMeasurement> measurements;
        for (const TSeasonCore& core : Cores) {
            TRecordMeasurement one;
            one.CoreName = core.Name;
            one.Id = {core.Download, core.Key};
            for (const auto& [position, current] : core.Points)
                one.Points.push_back({double(position) / 1000, double(current) / 10});
            measurements.push_back(std::move(one));
        }
        return measurements;
    }

    TDepthLog Log() const
    {
        TDepthLog log;
        for (const TSeasonCore& core : Cores) {
            if (!core.InLog || FindDepthLogEntry(log, core.Name) != nullptr)
                continue;
            TDepthLogEntry entry;
            entry.CoreName = core.Name;
            entry.TopDepth = double(core.TopMm) / 1000;
            entry.Direction = core.Up ? TWandDirection::Up : TWandDirection::Down;
            if (core.LengthInLog)
                entry.Length = double(core.LengthMm) / 1000;
            entry.TrimTopMm = core.TrimTopMm;
            entry.TrimBottomMm = core.TrimBottomMm;
            log.push_back(entry);
        }
        return log;
    }
};

// 300 sections of 1 m from 100 m down, 8 cores to a download: every third
// measured upwards, every fifth trimmed, every seventh 3 cm longer than its
// section (into the next), sections 50, 51 and 200 missing, section 120
// measured twice, two cores named outside the log, and 14 peaks of known
// depth and height over a drifting, noisy background.
// With `csvLog`, every core is measured downwards, untrimmed, with its
// length in the log: all that a depth log in CSV can say.
inline TGeneratedSeason GenerateSeason(uint32_t seed = 20261217, bool csvLog = false)
{
    TGeneratedSeason season;
    std::mt19937 random(seed);
    const int sections = 300;
    const int64_t firstTop = 100000;
    for (int i = 0; i < 14; ++i) {
        const int section = 3 + i * 21; // never a missing or twice-measured one
        season.Peaks.push_back(
            {firstTop + int64_t(section) * 1000 + 300 + 37 * i, 15 + 5 * (i % 6)});
    }
    // The ice: a slow drift around 2 uA plus the peaks, as a triangle 4 cm wide.
    auto truth = [&season](int64_t depth) {
        int64_t tenths = 20 + int64_t(3 * std::sin(double(depth) / 7000.0));
        for (const TSeasonPeak& peak : season.Peaks) {
            const int64_t away = std::abs(depth - peak.DepthMm);
            if (away < 20)
                tenths += peak.HeightTenths * (20 - away) / 20;
        }
        return tenths;
    };
    auto measure = [&](TSeasonCore& core, int64_t offset) {
        for (int64_t position = 0; position <= core.LengthMm; ++position) {
            const int64_t depth =
                core.Up ? core.TopMm + core.LengthMm - position : core.TopMm + position;
            const int64_t noise = int64_t(random() % 7) - 3;
            core.Points.push_back({position, std::max<int64_t>(0, truth(depth) + noise + offset)});
        }
    };
    int32_t time = 1'780'000'000;
    int counted = 0;
    for (int i = 0; i < sections; ++i) {
        if (i == 50 || i == 51 || i == 200)
            continue;
        TSeasonCore core;
        core.Name = QStringLiteral("S%1").arg(i, 4, 10, QChar(u'0'));
        core.Download =
            QStringLiteral("season/download-%1.ecmdump").arg(counted / 8, 2, 10, QChar(u'0'));
        core.Key = time += 600;
        core.TopMm = firstTop + int64_t(i) * 1000;
        core.LengthMm = i % 7 == 3 ? 1030 : 1000;
        core.Up = i % 3 == 0 && !csvLog;
        core.LengthInLog = !(core.Up && i % 2 == 0);
        if (i % 5 == 0 && !csvLog) {
            core.TrimTopMm = 5;
            core.TrimBottomMm = 12;
        }
        measure(core, i == season.TwiceSection ? season.OldOffsetTenths : 0);
        season.Cores.push_back(core);
        ++counted;
        if (i == 40 || i == 230) {
            TSeasonCore stray;
            stray.Name = QStringLiteral("TEST-%1").arg(i);
            stray.Download = core.Download;
            stray.Key = time += 60;
            stray.LengthMm = 300;
            stray.InLog = false;
            measure(stray, 0);
            season.Cores.push_back(stray);
        }
    }
    // The same section again, days later, in a download of its own.
    TSeasonCore again =
        *std::find_if(season.Cores.begin(), season.Cores.end(), [&](const TSeasonCore& c) {
            return c.Name == QStringLiteral("S%1").arg(season.TwiceSection, 4, 10, QChar(u'0'));
        });
    again.Download = QStringLiteral("season/download-again.ecmdump");
    again.Key = time += 86400;
    again.Points.clear();
    measure(again, 0);
    season.Cores.push_back(again);
    return season;
}

/*
 * Works out the expected data rows of a season's record CSV in whole millimetres and tenths of a
 * microampere. SeasonPlaced gives each logged core its trimmed span, SeasonWins ranks any two
 * placed cores, and SeasonRecordRows drops every point covered by a higher-ranked core's span,
 * bins the rest by 1 cm and prints each step's median, point count and main core. A caller can
 * name cores in `picked` to rank them above all others.
 */
#pragma once
// The record of a generated season worked out again in whole millimetres and
// tenths of a microampere, sharing nothing with the code under test.

#include "GeneratedSeason.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

struct TSeasonSpan
{
    int64_t Top;
    int64_t Bottom;
};

struct TSeasonPlaced
{
    size_t Core; // index into the season's cores
    TSeasonSpan Span;
};

// Cores left out of the log get no span, while both measurements of section 120 are placed with
// the same span. Spans are inclusive: S0015 gives 115005 to 115988 mm.
inline std::vector<TSeasonPlaced> SeasonPlaced(const TGeneratedSeason& season)
{
    std::vector<TSeasonPlaced> placed;
    for (size_t i = 0; i < season.Cores.size(); ++i) {
        const TSeasonCore& core = season.Cores[i];
        if (core.InLog)
            placed.push_back(
                {i, {core.TopMm + core.TrimTopMm, core.TopMm + core.LengthMm - core.TrimBottomMm}});
    }
    return placed;
}

// True when placed core a is used before placed core b.
inline bool SeasonWins(const TGeneratedSeason& season, const std::vector<TSeasonPlaced>& placed,
                       const std::set<size_t>& picked, size_t a, size_t b)
{
    // Picked cores come first, then the later Key, then the later placed index, so of two
    // different indices exactly one wins. The repeat of section 120 has the latest Key and beats
    // the older, offset measurement unless only the older one is picked.
    const TSeasonCore& ca = season.Cores[placed[a].Core];
    const TSeasonCore& cb = season.Cores[placed[b].Core];
    const bool pa = picked.count(placed[a].Core) > 0;
    const bool pb = picked.count(placed[b].Core) > 0;
    if (pa != pb)
        return pa;
    if (ca.Key != cb.Key)
        return ca.Key > cb.Key;
    return a > b;
}

// Hundredths as "12.34", "12.3" or "12".
inline QString SeasonHundredths(int64_t hundredths)
{
    // 1230 becomes "12.30" and then "12.3"; 1200 becomes "12." and then "12". Stripping stops at
    // the point, so whole tens survive: 1000 gives "10".
    QString text =
        QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// The data rows of the record CSV at 1 cm, "picked" naming season cores.
inline QStringList SeasonRecordRows(const TGeneratedSeason& season,
                                    const std::set<size_t>& picked = {})
{
    const std::vector<TSeasonPlaced> placed = SeasonPlaced(season);
    struct TStep
    {
        std::vector<int64_t> Currents;
        std::map<size_t, int> Cores;
    };
    std::map<int64_t, TStep> steps;
    for (size_t c = 0; c < placed.size(); ++c) {
        const TSeasonCore& core = season.Cores[placed[c].Core];
        std::vector<TSeasonSpan> higher;
        for (size_t o = 0; o < placed.size(); ++o) {
            // Spans of every core ranked above this one; a point inside any of them belongs to
            // that core and is skipped here.
            if (o != c && SeasonWins(season, placed, picked, o, c))
                higher.push_back(placed[o].Span);
        }
        for (const auto& [position, current] : core.Points) {
            const int64_t depth =
                core.Up ? core.TopMm + core.LengthMm - position : core.TopMm + position;
            // Trimmed ends are dropped; the last 30 mm of a 1030 mm core lie in the next section,
            // whose core has the later Key and wins them.
            if (depth < placed[c].Span.Top || depth > placed[c].Span.Bottom)
                continue;
            const bool lost = std::any_of(higher.begin(), higher.end(), [&](const TSeasonSpan& s) {
                return depth >= s.Top && depth <= s.Bottom;
            });
            if (lost)
                continue;
            // depth / 10 is the 1 cm step; currents stay in tenths.
            TStep& step = steps[depth / 10];
            step.Currents.push_back(current);
            ++step.Cores[c];
        }
    }
    QStringList rows;
    // Every step from the first to the last is written, so missing sections 50, 51 and 200 give
    // rows with no current, 0 points and no core.
    for (int64_t s = steps.begin()->first; s <= steps.rbegin()->first; ++s) {
        // Step 11500 covers 115000 to 115009 mm; its centre, 115005, prints as 115.005.
        const int64_t centre = s * 10 + 5;
        const QString depth =
            QStringLiteral("%1.%2").arg(centre / 1000).arg(centre % 1000, 3, 10, QChar(u'0'));
        const auto found = steps.find(s);
        if (found == steps.end()) {
            rows << depth + QStringLiteral(",,0,");
            continue;
        }
        std::vector<int64_t> values = found->second.Currents;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        const int64_t hundredths =
            n % 2 == 1 ? values[n / 2] * 10 : (values[n / 2 - 1] + values[n / 2]) * 5;
        size_t best = 0;
        int bestCount = -1;
        for (const auto& [core, count] : found->second.Cores) {
            // Only a strictly larger count replaces the best, and cores come in ascending placed
            // index, so a tie goes to the lower index.
            if (count > bestCount) {
                best = core;
                bestCount = count;
            }
        }
        rows << QStringLiteral("%1,%2,%3,%4")
                    .arg(depth, SeasonHundredths(hundredths))
                    .arg(n)
                    .arg(season.Cores[placed[best].Core].Name);
    }
    return rows;
}

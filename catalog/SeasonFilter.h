#pragma once

#include "catalog/SeasonCores.h"

#include <QString>
#include <optional>

// What the season list is narrowed to; an empty field lets every core pass.
struct TSeasonFilter
{
    // Part of the name, without regard to case.
    QString name;
    // The unit's serial, exactly.
    QString serial;
    // Only cores carrying this quick-look mark; "-" for cores carrying none.
    QString mark;
    // Cores that reach into this span of depth; a core without a depth fails
    // any depth bound.
    std::optional<double> depthFromM;
    std::optional<double> depthToM;
    // Recorded within these times, seconds since 1970.
    std::optional<qint64> recordedFrom;
    std::optional<qint64> recordedTo;

    bool Matches(const TSeasonCore& core) const;
};

// The mark a filter uses for cores that carry none.
inline constexpr QLatin1StringView NoMarkFilter{"-"};

#pragma once

#include <QString>
#include <optional>
#include <vector>

// Which way the wand moved along a core while it was measured.
enum class TWandDirection
{
    // From the core's top end to its bottom end: depth = top + position.
    Down,
    // From the bottom end up: depth = top + length - position.
    Up
};

// What the drilling log says of one core, as plain values. Depths in metres
// below the surface, trims in millimetres. Trims are at the core's ends in
// depth (top = shallower end), whichever way the wand moved.
struct TDepthLogEntry
{
    QString CoreName;
    double TopDepth = 0;
    TWandDirection Direction = TWandDirection::Down;
    // Without a length, a core is as long as its largest position.
    std::optional<double> Length;
    double TrimTopMm = 0;
    double TrimBottomMm = 0;
    QString Note;

    bool operator==(const TDepthLogEntry&) const = default;
};

// The depth log: one entry per core name, names matched exactly.
using TDepthLog = std::vector<TDepthLogEntry>;

// Deeper than any borehole, or not a number at all: a depth typed wrong.
// Depths and lengths in a depth log lie within this many metres of the surface.
constexpr double kDeepestLoggedDepth = 100'000;

// A finite depth (or length) within kDeepestLoggedDepth of the surface.
bool IsLoggableDepth(double metres);

// The entry for a core name, or null.
const TDepthLogEntry* FindDepthLogEntry(const TDepthLog& log, const QString& coreName);
TDepthLogEntry* FindDepthLogEntry(TDepthLog& log, const QString& coreName);

/*
 * Tests whether a depth may stand in a depth log, and finds a log entry by exact core name, in a
 * const and a mutable form.
 */
#include "record/DepthLog.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool IsLoggableDepth(double metres)
{
    return std::isfinite(metres) && std::abs(metres) <= kDeepestLoggedDepth;
}

const TDepthLogEntry* FindDepthLogEntry(const TDepthLog& log, const QString& coreName)
{
    const auto found = std::find_if(log.begin(), log.end(), [&](const TDepthLogEntry& entry) {
        // The first entry with the name is returned.
        return entry.CoreName == coreName;
    });
    return found == log.end() ? nullptr : &*found;
}

TDepthLogEntry* FindDepthLogEntry(TDepthLog& log, const QString& coreName)
{
    // Reuses the const search; casting the result back is allowed because this log is not const.
    return const_cast<TDepthLogEntry*>(FindDepthLogEntry(std::as_const(log), coreName));
}

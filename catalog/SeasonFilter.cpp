/*
 * Tests one season core against every filled field of the filter and rejects it at the first field
 * it fails.
 */
#include "catalog/SeasonFilter.h"

bool TSeasonFilter::Matches(const TSeasonCore& core) const
{
    if (!name.isEmpty() && !core.name.contains(name, Qt::CaseInsensitive))
        return false;
    if (!serial.isEmpty() && core.serial != serial)
        return false;
    if (mark == NoMarkFilter) {
        if (!core.marks.isEmpty())
            return false;
    } else if (!mark.isEmpty() && !core.marks.contains(mark)) {
        return false;
    }
    // A depth bound keeps any core whose span from top to bottom overlaps it, with a missing
    // bottom counting as the top. A core from 10 to 11 m passes a filter from 10.5 to 12 m.
    if (depthFromM || depthToM) {
        if (!core.topDepthM)
            return false;
        const double top = *core.topDepthM;
        const double bottom = core.bottomDepthM.value_or(top);
        if (depthFromM && bottom < *depthFromM)
            return false;
        if (depthToM && top > *depthToM)
            return false;
    }
    if (recordedFrom && core.recorded < *recordedFrom)
        return false;
    if (recordedTo && core.recorded > *recordedTo)
        return false;
    return true;
}

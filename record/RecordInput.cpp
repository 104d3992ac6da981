/*
 * Turns a core's points into a record measurement and removes measurements saved in more than one
 * download. RecordMeasurementOf keeps the points that have both readings, in the order GetPoints
 * yields them. DropRepeatedMeasurements groups measurements by core name and recording time and
 * compares each pair within a group. It marks the shorter one of a pair when that one repeats the
 * longer, then packs the survivors to the front in their old order.
 */
#include "record/RecordInput.h"

#include "model/ECMCore.h"

#include <map>
#include <utility>

TRecordMeasurement RecordMeasurementOf(const TECMCore& core, const QString& download)
{
    TRecordMeasurement measurement;
    measurement.CoreName = core.GetName();
    measurement.Id = {download, core.GetTimestamp()};
    measurement.Points.reserve(core.GetPoints().size());
    for (const auto& [key, point] : core.GetPoints()) {
        if (IsNoValue(point.GetPosition()) || IsNoValue(point.GetCurrent()))
            continue;
        measurement.Points.push_back({point.GetPosition(), point.GetCurrent()});
    }
    return measurement;
}

namespace {

bool samePoint(const TRecordPoint& a, const TRecordPoint& b)
{
    return a.Position == b.Position && a.Current == b.Current;
}

// True when the shorter's points begin the longer's, its last point aside.
bool repeats(const TRecordMeasurement& shorter, const TRecordMeasurement& longer)
{
    const size_t count = shorter.Points.size();
    if (count > longer.Points.size())
        return false;
    // All points but the last must match. With 3 points against 5, the first 2 must equal the
    // longer's first 2, and the third may differ.
    const size_t compared = count == 0 ? 0 : count - 1;
    for (size_t i = 0; i < compared; ++i)
        if (!samePoint(shorter.Points[i], longer.Points[i]))
            return false;
    // An equal count with the last point changed is another measurement.
    return count < longer.Points.size() || count == 0 ||
           samePoint(shorter.Points[count - 1], longer.Points[count - 1]);
}

} // namespace

size_t DropRepeatedMeasurements(std::vector<TRecordMeasurement>& measurements)
{
    // Only measurements of one name and time can repeat each other.
    std::map<std::pair<QString, int32_t>, std::vector<size_t>> groups;
    for (size_t i = 0; i < measurements.size(); ++i)
        groups[{measurements[i].CoreName, measurements[i].Id.CoreKey}].push_back(i);
    std::vector<bool> dropped(measurements.size(), false);
    for (const auto& [name, members] : groups) {
        for (size_t a = 0; a < members.size(); ++a) {
            for (size_t b = a + 1; b < members.size(); ++b) {
                const size_t first = members[a];
                const size_t second = members[b];
                // A measurement already dropped is not compared again and cannot drop another.
                if (dropped[first] || dropped[second])
                    continue;
                // The later of equals goes.
                const bool firstKept =
                    measurements[first].Points.size() >= measurements[second].Points.size();
                const size_t kept = firstKept ? first : second;
                const size_t other = firstKept ? second : first;
                if (repeats(measurements[other], measurements[kept]))
                    dropped[other] = true;
            }
        }
    }
    // Packs stably: survivors move down over the dropped slots, and the vector is then cut to
    // their count.
    size_t kept = 0;
    for (size_t i = 0; i < measurements.size(); ++i) {
        if (dropped[i])
            continue;
        if (kept != i)
            measurements[kept] = std::move(measurements[i]);
        ++kept;
    }
    const size_t gone = measurements.size() - kept;
    measurements.resize(kept);
    return gone;
}

QString RepeatedMeasurementsText(size_t count)
{
    return QStringLiteral("%1 repeated %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("measurement") : QStringLiteral("measurements"));
}

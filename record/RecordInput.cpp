#include "record/RecordInput.h"

#include "model/ECMCore.h"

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

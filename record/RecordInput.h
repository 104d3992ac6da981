#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <vector>

class TECMCore;

// One point of a core with both readings: position in metres along the core,
// current in microamperes.
struct TRecordPoint
{
    double Position = 0;
    double Current = 0;
};

// Which measurement of a core: the download it was saved in and the core's
// key there (its recording time).
struct TMeasurementId
{
    QString Download;
    int32_t CoreKey = 0;

    bool operator==(const TMeasurementId&) const = default;
};

// One measurement of a core, as the record takes it: the points that have
// both readings, in point order.
struct TRecordMeasurement
{
    QString CoreName;
    TMeasurementId Id;
    std::vector<TRecordPoint> Points;
};

// The points of a core read from `download`; points missing a reading are left out.
TRecordMeasurement RecordMeasurementOf(const TECMCore& core, const QString& download);

// The same measurement saved in more than one download: a memory downloaded
// again before it was cleared, or a download cut short and then repeated.
// Two are the same when they have one core name and recording time and the
// points of one are the start of the other's (its last point aside, which a
// cut may have cut). The one with most points stays (the first of equals),
// the others go; the rest keep their order. Returns how many went.
size_t DropRepeatedMeasurements(std::vector<TRecordMeasurement>& measurements);

// "1 repeated measurement", "3 repeated measurements".
QString RepeatedMeasurementsText(size_t count);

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

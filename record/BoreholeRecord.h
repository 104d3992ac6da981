#pragma once

#include "record/DepthLog.h"
#include "record/RecordInput.h"

#include <QStringList>
#include <cstdint>
#include <vector>

// The resampling step when nobody chose one, in metres.
inline constexpr double kDefaultRecordStep = 0.01;
// The steps the window and ecm-export take, in metres: finer ones make a
// record of a deep borehole take gigabytes and find no peak between points.
inline constexpr double kFinestRecordStep = 0.0001;
inline constexpr double kCoarsestRecordStep = 10;

struct TRecordSettings
{
    // Metres; step k covers depths [k * Step, (k + 1) * Step).
    double Step = kDefaultRecordStep;
    // Measurements the operator chose: where they overlap others they win,
    // whatever their age (the newest picked one first).
    std::vector<TMeasurementId> Picked;
};

// A stretch of depth, in metres.
struct TDepthSpan
{
    double Top = 0;
    double Bottom = 0;

    bool operator==(const TDepthSpan&) const = default;
};

// A measurement placed at depth.
struct TPlacedCore
{
    // Its index in the measurements the record was built from.
    size_t Measurement = 0;
    TDepthLogEntry Entry;
    // The log's length, or the largest position when it has none.
    double Length = 0;
    // The depths it covers once its ends are trimmed.
    TDepthSpan Span;
    // Where a measurement before it in priority covers it: its points there
    // are not used.
    std::vector<TDepthSpan> Lost;
    // Points that went into the record.
    int64_t PointsUsed = 0;
};

// Depths covered by more than one measurement; Cores are indices into the
// placed cores, the one the record uses first.
struct TRecordOverlap
{
    TDepthSpan Span;
    std::vector<size_t> Cores;
};

// Every measurement with a depth placed on it, overlaps resolved, and the
// points resampled onto a regular step.
struct TBoreholeRecord
{
    double Step = kDefaultRecordStep;
    // The step index of the first step; the steps run on without a break.
    int64_t FirstStep = 0;
    // Per step: the median current of its points (NaN for a gap), their
    // number, and the placed core with most points in it (-1 for a gap).
    std::vector<double> Current;
    std::vector<int32_t> Count;
    std::vector<int32_t> Core;

    std::vector<TPlacedCore> Placed;
    std::vector<TRecordOverlap> Overlaps;
    // Depths between the first and the last core that no core covers.
    std::vector<TDepthSpan> Uncovered;
    // Measurements whose core name the depth log does not hold.
    std::vector<size_t> Unplaced;

    size_t StepCount() const { return Current.size(); }
    bool IsGap(size_t step) const { return Count[step] == 0; }
    double StepTop(size_t step) const { return double(FirstStep + int64_t(step)) * Step; }
    double StepCentre(size_t step) const
    {
        return (double(FirstStep + int64_t(step)) + 0.5) * Step;
    }
};

// The step index of a depth; depths a hair below a step's top (rounding in
// the sums that made them) count to that step.
int64_t RecordStepOf(double depth, double step);

// Places each measurement by the depth log entry of its core name (depth =
// top + position, or top + length - position when measured upwards; the
// length is the largest position when the log has none), drops the points
// the trims cut off, lets the newest measurement win where spans overlap
// (picked ones before all others), and resamples. Raises Exception for a
// step that is not positive.
TBoreholeRecord BuildBoreholeRecord(const std::vector<TRecordMeasurement>& measurements,
                                    const TDepthLog& log, const TRecordSettings& settings = {});

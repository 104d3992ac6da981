#pragma once

#include "record/BoreholeRecord.h"

#include <vector>

// How peaks are told from the background. The defaults find acid layers a
// few centimetres thick in a record resampled at 1 cm without listing the
// noise of quiet ice.
struct TPeakSettings
{
    // Metres of record the running median and deviation look at, centred on each step.
    double Window = 1.0;
    // A step is in a peak above background + Factor x spread.
    double Factor = 6.0;
    // A peak is at least this thick, in metres (2 steps at 1 cm).
    double MinWidth = 0.02;
    // The spread is never taken below this share of the background, so that
    // the steps of a quiet, evenly read stretch do not each count as a peak.
    double MinSpreadShare = 0.02;

    bool operator==(const TPeakSettings&) const = default;
};

// One peak: a run of steps above the threshold, without a gap in it.
struct TRecordPeak
{
    double Top = 0;
    double Bottom = 0;
    // The centre of its highest step.
    double MaxDepth = 0;
    double MaxCurrent = 0;
    // The highest current divided by the background there; NaN where the
    // background is not above zero.
    double Ratio = 0;
    // Indices into the record's placed cores, in depth order, each once.
    std::vector<int32_t> Cores;
    // Its steps, first and last.
    size_t FirstStep = 0;
    size_t LastStep = 0;
};

struct TRecordPeaks
{
    // The settings they were found with.
    TPeakSettings Settings;
    // Per step of the record; NaN for a gap.
    std::vector<double> Background;
    std::vector<double> Spread;
    std::vector<TRecordPeak> Peaks;
};

// Background = running median of the steps within Window / 2 on each side,
// gaps left out; spread = the median absolute deviation from it over the
// same steps. Raises Exception for settings that cannot work.
TRecordPeaks FindRecordPeaks(const TBoreholeRecord& record, const TPeakSettings& settings = {});

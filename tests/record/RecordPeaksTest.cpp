/*
 * Tests FindRecordPeaks on small hand-built records. Background and spread are checked against a
 * direct median and median absolute deviation over each window; table cases show when a bump
 * counts as a peak; one case shows that empty steps inside a placed core bridge a run; and one
 * peak is checked for its depths, height, ratio and cores. Settings that cannot work must throw.
 */
#include "record/RecordPeaks.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// A record of `currents` from 0 m on at 1 cm; NaN makes a gap.
TBoreholeRecord recordOf(const std::vector<double>& currents)
{
    TBoreholeRecord record;
    record.Step = 0.01;
    record.FirstStep = 0;
    record.Current = currents;
    // A NaN step gets no points and core -1, as an uncovered step would; every other step has 5
    // points from core 0.
    for (double current : currents) {
        record.Count.push_back(std::isnan(current) ? 0 : 5);
        record.Core.push_back(std::isnan(current) ? -1 : 0);
    }
    return record;
}

// Sorts a copy; an even count averages the middle two, so {1, 2, 3, 4} gives 2.5. Callers here
// pass only non-empty lists.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TEST(RecordPeaks, BackgroundAndSpreadAreTheWindowsMedianAndDeviation)
{
    std::mt19937 random(7);
    std::vector<double> currents;
    for (int i = 0; i < 700; ++i) {
        // Whole tenths, many equal values, and gaps of several lengths.
        const bool gap = (i > 100 && i < 104) || (i > 400 && i < 460) || i % 97 == 0;
        currents.push_back(gap ? std::nan("") : 2.0 + double(random() % 9) / 10);
    }
    const TBoreholeRecord record = recordOf(currents);
    TPeakSettings settings;
    // 0.31 m is 31 steps: the step itself and 15 on either side.
    settings.Window = 0.31; // 15 steps on each side
    const TRecordPeaks peaks = FindRecordPeaks(record, settings);
    for (size_t s = 0; s < currents.size(); ++s) {
        if (std::isnan(currents[s])) {
            EXPECT_TRUE(std::isnan(peaks.Background[s])) << s;
            continue;
        }
        std::vector<double> window;
        // The expected window is clipped at both ends of the record and skips gap steps.
        for (size_t o = s >= 15 ? s - 15 : 0; o <= std::min(currents.size() - 1, s + 15); ++o) {
            if (!std::isnan(currents[o]))
                window.push_back(currents[o]);
        }
        const double background = median(window);
        std::vector<double> deviations;
        for (double value : window)
            deviations.push_back(std::fabs(value - background));
        ASSERT_DOUBLE_EQ(peaks.Background[s], background) << s;
        ASSERT_NEAR(peaks.Spread[s], median(deviations), 1e-12) << s;
    }
}

struct TPeakCase
{
    const char* name;
    std::vector<double> bumps; // added to a flat 2 uA from step 50 on
    size_t expected;
};

class RecordPeakRuns : public testing::TestWithParam<TPeakCase>
{
};

TEST_P(RecordPeakRuns, APeakIsARunAtLeastTheMinimumWidth)
{
    // 200 steps of a flat 2 uA, so the 1 m background stays at 2 under the few bumped steps.
    std::vector<double> currents(200, 2.0);
    for (size_t i = 0; i < GetParam().bumps.size(); ++i)
        currents[50 + i] += GetParam().bumps[i];
    const TRecordPeaks peaks = FindRecordPeaks(recordOf(currents));
    EXPECT_EQ(peaks.Peaks.size(), GetParam().expected) << GetParam().name;
}

// Flat 2 uA: spread 0, so at least 2 % of 2 uA; threshold 2 + 6 x 0.04 = 2.24.
INSTANTIATE_TEST_SUITE_P(Cases, RecordPeakRuns,
                         testing::Values(TPeakCase{"two_steps", {1, 1}, 1},
                                         TPeakCase{"one_step_is_too_thin", {1}, 0},
                                         TPeakCase{"just_below_threshold", {0.24, 0.24}, 0},
                                         TPeakCase{"just_above_threshold", {0.25, 0.25}, 1},
                                         TPeakCase{"gap_splits_it", {1, 1, NAN, 1, 1}, 2},
                                         TPeakCase{"dip_splits_it", {1, 1, 0, 1, 1}, 2},
                                         TPeakCase{"flat_quiet_ice", {0.1, 0.1, 0.1}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Points every 5 mm at a 1 mm step: four empty steps between two points.
// Inside a core they do not end a run; outside any core, or wider than the
// minimum width, they do.
TEST(RecordPeaks, EmptyStepsInsideACoreNarrowerThanTheMinimumWidthDoNotEndARun)
{
    struct TCase
    {
        const char* name;
        bool inCore;
        int spacingMm;
        size_t expected;
    };
    // The bump runs from 1000 to 1059 mm at 9 uA. With 5 mm spacing its last point is at 1055 mm,
    // so a bridged run ends with that step at 1.056 m. With 25 mm spacing the 24 empty steps
    // (0.024 m) exceed the 0.02 m minimum width, leaving each point alone in a 1 mm run, too thin
    // to be a peak; with no placed core even 4 empty steps end the run the same way.
    for (const TCase& c : {TCase{"inside a core", true, 5, 1}, TCase{"no core", false, 5, 0},
                           TCase{"wider than the minimum width", true, 25, 0}}) {
        TBoreholeRecord record;
        record.Step = 0.001;
        record.FirstStep = 0;
        for (int mm = 0; mm < 2000; ++mm) {
            const bool point = mm % c.spacingMm == 0;
            const bool bump = mm >= 1000 && mm < 1060;
            record.Current.push_back(point ? (bump ? 9.0 : 2.0) : std::nan(""));
            record.Count.push_back(point ? 1 : 0);
            // Only steps with a point name core 0; whether an empty step lies inside a core is
            // decided by Placed.
            record.Core.push_back(point ? 0 : -1);
        }
        if (c.inCore) {
            TPlacedCore core;
            // One placed core covering the whole 2 m record.
            core.Span = {0, 2.0};
            record.Placed.push_back(core);
        }
        TPeakSettings settings;
        settings.Window = 0.5;
        const TRecordPeaks peaks = FindRecordPeaks(record, settings);
        ASSERT_EQ(peaks.Peaks.size(), c.expected) << c.name;
        if (c.expected == 1) {
            EXPECT_NEAR(peaks.Peaks[0].Top, 1.0, 1e-9);
            EXPECT_NEAR(peaks.Peaks[0].Bottom, 1.056, 1e-9);
            EXPECT_EQ(peaks.Peaks[0].Cores, std::vector<int32_t>{0});
        }
    }
}

TEST(RecordPeaks, APeakNamesItsDepthsHeightAndCores)
{
    std::vector<double> currents(300, 2.0);
    currents[120] = 5;
    currents[121] = 8;
    currents[122] = 4;
    TBoreholeRecord record = recordOf(currents);
    // At 1 cm from 10 m, step 120 begins at 11.20 m; steps 120 to 122 end at 11.23 m, and the
    // highest, step 121, is centred at 11.215 m. 8 over the flat background of 2 gives the ratio
    // 4; the cores are the distinct ones of the run's steps, 3 and 4.
    record.FirstStep = 1000; // from 10 m
    record.Core[120] = 3;
    record.Core[121] = 3;
    record.Core[122] = 4;
    const TRecordPeaks peaks = FindRecordPeaks(record);
    ASSERT_EQ(peaks.Peaks.size(), 1u);
    const TRecordPeak& peak = peaks.Peaks[0];
    EXPECT_NEAR(peak.Top, 11.20, 1e-9);
    EXPECT_NEAR(peak.Bottom, 11.23, 1e-9);
    EXPECT_NEAR(peak.MaxDepth, 11.215, 1e-9);
    EXPECT_EQ(peak.MaxCurrent, 8);
    EXPECT_EQ(peak.Ratio, 4);
    EXPECT_EQ(peak.Cores, (std::vector<int32_t>{3, 4}));
}

TEST(RecordPeaks, SettingsThatCannotWorkAreRefused)
{
    const TBoreholeRecord record = recordOf({1, 2, 3});
    // Each case spoils one value: a zero window, a negative factor, a negative minimum width, or a
    // NaN spread share.
    for (const TPeakSettings& settings :
         {TPeakSettings{0, 6, 0.02, 0.02}, TPeakSettings{1, -1, 0.02, 0.02},
          TPeakSettings{1, 6, -0.02, 0.02}, TPeakSettings{1, 6, 0.02, NAN}})
        EXPECT_THROW(FindRecordPeaks(record, settings), Exception);
}

} // namespace

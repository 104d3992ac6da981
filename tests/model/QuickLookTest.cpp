/*
 * Checks the quick-look figures that TECMCore computes over its points and the marks it sets when
 * a core looks wrong. Each test builds point lines from position and current pairs, with -9999
 * standing for a missing reading. Most tests edit a clean profile, so only the flaw under test is
 * present. Parameterized cases compare the mark list and check that QuickLookReasons gives one
 * line per mark. The other tests check counts, ranges, the median and the largest step, and the
 * exact summary and reason texts in metres or feet with a chosen decimal separator.
 */
#include "model/ECMCore.h"

#include "SampleDump.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

// Written into a point line in place of a reading; the tests expect it to count as missing rather
// than as a value.
constexpr double kMissing = -9999;

struct TReading
{
    double Position;
    double Current;
};

QString pointLine(const TReading& reading)
{
    // Position gets three decimals and current one, so 1.5 + 0.1 * 6 prints as 2.1, and kMissing
    // prints as -9999.000 or -9999.0.
    return QStringLiteral("%1, %2,  0, 8713925, 3")
        .arg(reading.Position, 0, 'f', 3)
        .arg(reading.Current, 0, 'f', 1);
}

TECMCore coreOf(const std::vector<TReading>& readings)
{
    QStringList points;
    for (const TReading& reading : readings)
        points.append(pointLine(reading));
    QStringList lines = coreLines("QL", "1547494978", points);
    return TECMCore(lines);
}

// A plausible profile: steady steps, currents that vary from point to point.
std::vector<TReading> cleanProfile(int count)
{
    std::vector<TReading> readings;
    // Positions climb by 0.001 per point and currents cycle through 1.5 to 2.1 every seven points,
    // so neighbours never share a current and no mark is set.
    for (int i = 0; i < count; ++i)
        readings.push_back({0.001 * i, 1.5 + 0.1 * (i % 7)});
    return readings;
}

std::vector<TReading> edited(int count, const std::function<void(std::vector<TReading>&)>& edit)
{
    // Starting from the clean profile means the edit only touches what the case is about.
    std::vector<TReading> readings = cleanProfile(count);
    edit(readings);
    return readings;
}

struct TMarkCase
{
    const char* Name;
    std::vector<TReading> Readings;
    std::vector<TQuickLookMark> Marks;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const TMarkCase& markCase, std::ostream* out)
{
    *out << markCase.Name;
}

class QuickLookMarks : public testing::TestWithParam<TMarkCase>
{
};

TEST_P(QuickLookMarks, MarkTheCoresThatLookWrong)
{
    const TECMCore core = coreOf(GetParam().Readings);
    // Marks come back in a fixed order, as everythingAtOnce shows: many missing, position
    // backwards, stuck current.
    EXPECT_EQ(core.GetQuickLook().Marks(), GetParam().Marks);
    EXPECT_EQ(QuickLookReasons(core.GetQuickLook(), true, u'.').size(),
              qsizetype(GetParam().Marks.size()));
}

using M = TQuickLookMark;

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickLookMarks,
    testing::Values(TMarkCase{"clean", cleanProfile(200), {}},
                    TMarkCase{"noPoints", {}, {M::NoPoints}},
                    // 5 of 100 is the most that passes; one more marks the core.
                    TMarkCase{"fivePercentMissing",
                              edited(100,
                                     [](auto& r) {
                                         for (int i : {3, 10, 20, 30, 40})
                                             r[i].Current = kMissing;
                                     }),
                              {}},
                    TMarkCase{"sixPercentMissing",
                              edited(100,
                                     [](auto& r) {
                                         // Four missing currents and two missing positions make 6
                                         // points of 100, one over the limit.
                                         for (int i : {3, 10, 20, 30})
                                             r[i].Current = kMissing;
                                         for (int i : {50, 60})
                                             r[i].Position = kMissing;
                                     }),
                              {M::ManyMissing}},
                    // A point that misses both readings is one point with a missing reading.
                    TMarkCase{"bothReadingsOfOnePointCountOnce",
                              edited(100,
                                     [](auto& r) {
                                         // Five points that each miss both readings still count as
                                         // five points, exactly the allowed 5 %.
                                         for (int i : {3, 10, 20, 30, 40})
                                             r[i] = {kMissing, kMissing};
                                     }),
                              {}},
                    TMarkCase{"positionBackwards",
                              edited(100, [](auto& r) { r[42].Position = 0.030; }),
                              {M::PositionBackwards}},
                    // A missing position is skipped, not read as a step back to -9999.
                    TMarkCase{"missingPositionIsNoStepBack",
                              edited(100, [](auto& r) { r[42].Position = kMissing; }),
                              {}},
                    TMarkCase{"nineteenEqualCurrents",
                              edited(100,
                                     [](auto& r) {
                                         // Indices 10 to 28 give 19 zeros, and the clean
                                         // neighbours at 9 and 29 hold 1.7 and 1.6, so the run
                                         // stays 19 long and passes.
                                         for (int i = 10; i < 29; ++i)
                                             r[i].Current = 0;
                                     }),
                              {}},
                    TMarkCase{"twentyEqualCurrents",
                              edited(100,
                                     [](auto& r) {
                                         // Indices 10 to 29 give a run of 20, the shortest that
                                         // marks a stuck current.
                                         for (int i = 10; i < 30; ++i)
                                             r[i].Current = 0;
                                     }),
                              {M::StuckCurrent}},
                    // A missing current ends a run: two runs of 15 are not one of 31.
                    TMarkCase{"missingCurrentSplitsARun",
                              edited(100,
                                     [](auto& r) {
                                         // 31 points at 2.0 from index 10 to 40, whose neighbours
                                         // at 9 and 41 hold 1.7 and 2.1; index 25 then goes
                                         // missing, leaving two runs of 15.
                                         for (int i = 10; i < 41; ++i)
                                             r[i].Current = 2.0;
                                         r[25].Current = kMissing;
                                     }),
                              {}},
                    TMarkCase{"everythingAtOnce",
                              edited(40,
                                     [](auto& r) {
                                         // 25 equal currents at indices 0 to 24 set the stuck
                                         // mark; index 25 holds 1.9 and ends the run.
                                         for (int i = 0; i < 25; ++i)
                                             r[i].Current = 3.3;
                                         // Position 0 after 0.029 is a step back.
                                         r[30].Position = 0;
                                         // Points 35, 36 and 37 each miss one reading: 3 of 40 is
                                         // 7.5 %, over 5 %.
                                         r[35].Current = kMissing;
                                         r[36].Current = kMissing;
                                         r[37].Position = kMissing;
                                     }),
                              {M::ManyMissing, M::PositionBackwards, M::StuckCurrent}}),
    [](const testing::TestParamInfo<TMarkCase>& info) { return std::string(info.param.Name); });

TEST(QuickLook, FiguresOfAProfile)
{
    // The third point lacks a position and the fourth a current, so 2 of 6 points miss a reading
    // and ManyMissing is set. Steps skip the missing position: 0.002 to 0.003 is one step, and
    // 0.003 to 0.010 is the largest, 0.007. The currents present are 0.5, 1, 2, 3 and 4, so the
    // median is 2.
    const TECMCore core = coreOf({{0.000, 1.0},
                                  {0.002, 4.0},
                                  {kMissing, 2.0},
                                  {0.003, kMissing},
                                  {0.010, 3.0},
                                  {0.011, 0.5}});
    const TQuickLook& look = core.GetQuickLook();
    EXPECT_EQ(look.PointCount, 6);
    EXPECT_EQ(look.MissingCurrent, 1);
    EXPECT_EQ(look.MissingPosition, 1);
    EXPECT_EQ(look.PointsMissingReading, 2);
    EXPECT_DOUBLE_EQ(*look.PositionMin, 0.0);
    EXPECT_DOUBLE_EQ(*look.PositionMax, 0.011);
    EXPECT_NEAR(*look.LargestStep, 0.007, 1e-12);
    EXPECT_DOUBLE_EQ(*look.CurrentMin, 0.5);
    EXPECT_DOUBLE_EQ(*look.CurrentMax, 4.0);
    EXPECT_DOUBLE_EQ(*look.CurrentMedian, 2.0) << "median of 0.5 1 2 3 4";
    EXPECT_TRUE(look.Marks() == std::vector<TQuickLookMark>{M::ManyMissing});

    EXPECT_EQ(QuickLookSummary(look, true, u'.'),
              QStringLiteral("6 points; missing: 1 current, 1 position; position 0.000 to 0.011 m, "
                             "largest step 0.007 m; current min 0.500, median 2.000, max 4.000 "
                             "\u00B5A"));
    // Without metric, positions are given in feet: 0.011 / 0.3048 rounds to 0.036 and 0.007 /
    // 0.3048 to 0.023, with the comma as separator, while currents keep their unit.
    EXPECT_EQ(QuickLookSummary(look, false, u','),
              QStringLiteral("6 points; missing: 1 current, 1 position; position 0,000 to 0,036 "
                             "ft, largest step 0,023 ft; current min 0,500, median 2,000, max "
                             "4,000 \u00B5A"));
}

TEST(QuickLook, MedianOfAnEvenCountIsTheMeanOfTheMiddleTwo)
{
    // Sorted, the currents are 1, 2, 3 and 4; the middle two average to 2.5.
    const TECMCore core = coreOf({{0.0, 1.0}, {0.1, 3.0}, {0.2, 2.0}, {0.3, 4.0}});
    EXPECT_DOUBLE_EQ(*core.GetQuickLook().CurrentMedian, 2.5);
}

TEST(QuickLook, EmptyCoreHasNoFigures)
{
    const TECMCore core = coreOf({});
    const TQuickLook& look = core.GetQuickLook();
    // With no points every optional figure is empty, and NoPoints is the only mark, so there is
    // one reason line.
    EXPECT_FALSE(look.PositionMin || look.LargestStep || look.CurrentMedian);
    EXPECT_EQ(QuickLookSummary(look, true, u'.'), QStringLiteral("No points"));
    EXPECT_EQ(QuickLookReasons(look, true, u'.'), QStringList{"No points"});
}

TEST(QuickLook, ReasonsSayWhereInTheChosenUnits)
{
    // Index 42 drops to 0.030 after 0.041, and indices 60 to 84 hold 25 zeros; reasons number
    // points from 1, so these appear as points 43 and 61.
    const TECMCore core = coreOf(edited(100, [](auto& r) {
        r[42].Position = 0.030;
        for (int i = 60; i < 85; ++i)
            r[i].Current = 0;
    }));
    EXPECT_EQ(QuickLookReasons(core.GetQuickLook(), true, u'.'),
              (QStringList{"Position goes backwards at point 43: from 0.041 to 0.030 m",
                           "25 equal currents in a row (0.000 \u00B5A) from point 61 (0.060 m): a "
                           "stuck reading or a lost contact?"}));
    // In feet, 0.041 and 0.030 become 0.135 and 0.098.
    EXPECT_EQ(QuickLookReasons(core.GetQuickLook(), false, u'.').first(),
              QStringLiteral("Position goes backwards at point 43: from 0.135 to 0.098 ft"));

    // 5 missing currents among 50 points is 10 %, reported with one decimal.
    const TECMCore missing = coreOf(edited(50, [](auto& r) {
        for (int i = 0; i < 5; ++i)
            r[i].Current = kMissing;
    }));
    EXPECT_EQ(QuickLookReasons(missing.GetQuickLook(), true, u'.'),
              QStringList{"5 of 50 points (10.0 %) miss a reading; more than 5 % is too many"});
}

TEST(QuickLook, CopiedWithTheCore)
{
    const TECMCore core = coreOf(cleanProfile(30));
    // The copy must carry the figures computed for the original.
    const TECMCore copy = core;
    EXPECT_EQ(copy.GetQuickLook().PointCount, 30);
}

} // namespace

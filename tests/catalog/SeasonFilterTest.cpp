/*
 * Checks TSeasonFilter::Matches field by field against four cores. Each field that is set narrows
 * the list, unset fields pass everything, and several fields together must all hold. Core and
 * Filter build the test values, Filter by applying a lambda to a default filter.
 */
#include "catalog/SeasonFilter.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TSeasonCore Core(const QString& name, const QString& serial, QStringList marks,
                 std::optional<double> top, std::optional<double> bottom, qint64 recorded)
{
    TSeasonCore core;
    core.name = name;
    core.serial = serial;
    core.marks = std::move(marks);
    core.topDepthM = top;
    core.bottomDepthM = bottom;
    core.recorded = recorded;
    return core;
}

TSeasonFilter Filter(const std::function<void(TSeasonFilter&)>& set)
{
    TSeasonFilter filter;
    set(filter);
    return filter;
}

} // namespace

TEST(SeasonFilterTest, EachFieldNarrowsTheListAndEmptyFieldsPassAll)
{
    const std::vector<TSeasonCore> cores = {
        Core("B-101", "ECM03117", {}, 100.0, 101.0, 1000),
        Core("b-102", "ECM03117", {"StuckCurrent"}, 101.0, 102.0, 2000),
        Core("C-7", "ECM8-017", {"ManyMissing", "StuckCurrent"}, std::nullopt, std::nullopt, 3000),
        Core("C-8", "ECM8-017", {}, 250.0, std::nullopt, 4000),
    };
    struct Case
    {
        const char* what;
        TSeasonFilter filter;
        std::vector<bool> passes;
    };
    // Each passes vector holds the expected result for the cores in their listed order. A name
    // given in lower case still passes B-101, so name matching ignores case.
    const std::vector<Case> cases = {
        {"nothing", {}, {true, true, true, true}},
        {"name, any case",
         Filter([](TSeasonFilter& f) { f.name = "b-10"; }),
         {true, true, false, false}},
        {"unit",
         Filter([](TSeasonFilter& f) { f.serial = "ECM8-017"; }),
         {false, false, true, true}},
        {"mark",
         Filter([](TSeasonFilter& f) { f.mark = "StuckCurrent"; }),
         {false, true, true, false}},
        {"no mark",
         Filter([](TSeasonFilter& f) { f.mark = QString(NoMarkFilter); }),
         {true, false, false, true}},
        {"reaching into a depth span",
         Filter([](TSeasonFilter& f) {
             // The span 100.5 to 101.5 overlaps B-101 (100 to 101) and b-102 (101 to 102). C-7 has
             // no depths, and C-8 starts at 250.
             f.depthFromM = 100.5;
             f.depthToM = 101.5;
         }),
         {true, true, false, false}},
        {"from a depth",
         Filter([](TSeasonFilter& f) { f.depthFromM = 101.5; }),
         {false, true, false, true}},
        {"up to a depth",
         Filter([](TSeasonFilter& f) { f.depthToM = 100.0; }),
         {true, false, false, false}},
        {"recorded within",
         Filter([](TSeasonFilter& f) {
             // Both ends count: b-102 at 2000 and C-7 at 3000 pass, while 1000 and 4000 do not.
             f.recordedFrom = 2000;
             f.recordedTo = 3000;
         }),
         {false, true, true, false}},
        {"all together",
         Filter([](TSeasonFilter& f) {
             // Only C-8 meets all four fields. C-7 has no depth that could reach 200 m.
             f.name = "C";
             f.serial = "ECM8-017";
             f.mark = "-";
             f.depthFromM = 200.0;
         }),
         {false, false, false, true}},
    };
    // From 101.5 passes C-8, which has a top but no bottom. Up to 100.0 passes B-101, whose top is
    // exactly 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < cores.size(); ++i)
            EXPECT_EQ(c.filter.Matches(cores[i]), c.passes[i]) << i;
    }
}

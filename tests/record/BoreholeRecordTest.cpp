/*
 * Builds borehole records from synthetic and hand-made cores, then checks the CSV export,
 * overlaps, gaps, peaks, placing, trims, step indexing and input reading. The season tests share
 * one path: GenerateSeason supplies cores and a depth log, build turns them into measurements, a
 * record and its peaks, and Csv exports all three. dataRows then compares the exported data lines
 * with SeasonRecordRows, which is worked out separately from the season. The record's Core holds,
 * for each step, an index into Placed, and each placed core's Measurement indexes the measurements
 * the record was built from. The other tests call BuildBoreholeRecord directly and expect an
 * Exception for steps, depths and trims it cannot use.
 */
#include "record/BoreholeRecord.h"
#include "GeneratedSeason.h"
#include "SeasonExpectation.h"
#include "model/QtPrinters.h"
#include "record/RecordCsv.h"
#include "record/RecordPeaks.h"

#include "CoreReadings.h"
#include "model/ECMCore.h"
#include "platform/Exception.h"
#include "record/RecordInput.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Splits on CR LF, so a text that ends in CR LF leaves one empty last piece, which is checked and
// then dropped. Leading lines that start with '#' go to header when one is given. The first
// remaining line, the column names, is then removed, leaving only data rows. A text of nothing but
// comments fails the check and returns an empty list.
QStringList dataRows(const QByteArray& csv, QStringList* header = nullptr)
{
    QStringList rows = QString::fromUtf8(csv).split(QStringLiteral("\r\n"));
    EXPECT_EQ(rows.back(), QString()); // every line ends in CR LF
    rows.removeLast();
    while (!rows.isEmpty() && rows.front().startsWith(u'#')) {
        if (header)
            header->append(rows.front());
        rows.removeFirst();
    }
    EXPECT_FALSE(rows.isEmpty());
    if (!rows.isEmpty())
        rows.removeFirst(); // column names
    return rows;
}

// Keeps the measurements beside the record and peaks because the record refers to measurements by
// index and the export reads all three through pointers, so all three must come from the same
// build.
struct TBuilt
{
    std::vector<TRecordMeasurement> measurements;
    TBoreholeRecord record;
    TRecordPeaks peaks;

    QByteArray Csv() const
    {
        // The export holds the members' addresses, so it is only used while this object lives.
        TRecordExport what{&measurements, &record, &peaks, QStringLiteral("test 1.0")};
        return RecordCsvText(what);
    }
};

// picked lists measurement ids the record must prefer; the default, empty, leaves the choice to
// the record's own rules.
TBuilt build(const TGeneratedSeason& season, const std::vector<TMeasurementId>& picked = {})
{
    TBuilt built;
    built.measurements = season.Measurements();
    TRecordSettings settings;
    settings.Picked = picked;
    // Built from built.measurements and not from the season, so every Measurement index in the
    // record points into the stored vector.
    built.record = BuildBoreholeRecord(built.measurements, season.Log(), settings);
    built.peaks = FindRecordPeaks(built.record);
    return built;
}

TEST(GeneratedSeasonRecord, CsvEqualsTheRecordWorkedOutInMillimetres)
{
    const TGeneratedSeason season = GenerateSeason();
    // At least 290 cores, so the comparison below runs over a whole season and not a near-empty
    // one.
    ASSERT_GE(season.Cores.size(), 290u);
    const TBuilt built = build(season);
    const QStringList rows = dataRows(built.Csv());
    const QStringList expected = SeasonRecordRows(season);
    ASSERT_EQ(rows.size(), expected.size());
    // Compared row by row so that a failure names the first row that differs.
    for (qsizetype i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], expected[i]) << "row " << i;
}

TEST(GeneratedSeasonRecord, NewestMeasurementWinsWhateverTheOrderGiven)
{
    TGeneratedSeason season = GenerateSeason();
    // Reversing the cores changes the order in which the measurements are given, and that must not
    // change which copy wins.
    std::reverse(season.Cores.begin(), season.Cores.end());
    const TBuilt built = build(season);
    EXPECT_EQ(dataRows(built.Csv()), SeasonRecordRows(season));

    // The section measured twice shows the new reading (about 2 uA), not the
    // old one 5 uA higher.
    const QString name = QStringLiteral("S%1").arg(season.TwiceSection, 4, 10, QChar(u'0'));
    // Counts the section's steps so the test fails if the loop never reaches the section; more
    // than 90 shows it was placed.
    int steps = 0;
    for (size_t s = 0; s < built.record.StepCount(); ++s) {
        // A negative Core marks a step that no core covers.
        if (built.record.Core[s] < 0)
            continue;
        const TPlacedCore& core = built.record.Placed[size_t(built.record.Core[s])];
        const TRecordMeasurement& measurement = built.measurements[core.Measurement];
        if (measurement.CoreName != name)
            continue;
        ++steps;
        EXPECT_EQ(measurement.Id.Download, QStringLiteral("season/download-again.ecmdump"));
        EXPECT_LT(built.record.Current[s], 3.0);
    }
    EXPECT_GT(steps, 90);
}

TEST(GeneratedSeasonRecord, PickedMeasurementWinsOverTheNewest)
{
    const TGeneratedSeason season = GenerateSeason();
    const QString name = QStringLiteral("S%1").arg(season.TwiceSection, 4, 10, QChar(u'0'));
    // Takes the copy of the twice-measured section that is not from the second download; if
    // several match, the last one wins, and 0 remains if none does.
    size_t old = 0;
    for (size_t i = 0; i < season.Cores.size(); ++i) {
        if (season.Cores[i].Name == name &&
            season.Cores[i].Download != "season/download-again.ecmdump")
            old = i;
    }
    const TSeasonCore& oldCore = season.Cores[old];
    // A measurement id is its download and its key, as in the picked entry here.
    const TBuilt built = build(season, {{oldCore.Download, oldCore.Key}});
    // SeasonRecordRows is given the index of the picked core so that its expected rows use the old
    // reading too.
    EXPECT_EQ(dataRows(built.Csv()), SeasonRecordRows(season, {old}));
    int steps = 0;
    for (size_t s = 0; s < built.record.StepCount(); ++s) {
        if (built.record.Core[s] < 0)
            continue;
        const TRecordMeasurement& measurement =
            built.measurements[built.record.Placed[size_t(built.record.Core[s])].Measurement];
        if (measurement.CoreName != name)
            continue;
        ++steps;
        EXPECT_EQ(measurement.Id.CoreKey, oldCore.Key);
        // Above 5.5 shows the old, higher reading is used, not the new one near 2.
        EXPECT_GT(built.record.Current[s], 5.5);
    }
    EXPECT_GT(steps, 90);
}

TEST(GeneratedSeasonRecord, OverlapsUncoveredAndUnplacedAreListed)
{
    const TGeneratedSeason season = GenerateSeason();
    const TBuilt built = build(season);
    const std::vector<TSeasonPlaced> placed = SeasonPlaced(season);
    ASSERT_EQ(built.record.Placed.size(), placed.size());

    // Every pair of spans that share more than a point, the winner first.
    std::vector<std::tuple<int64_t, int64_t, size_t, size_t>> expected;
    for (size_t a = 0; a < placed.size(); ++a) {
        for (size_t b = a + 1; b < placed.size(); ++b) {
            const int64_t top = std::max(placed[a].Span.Top, placed[b].Span.Top);
            const int64_t bottom = std::min(placed[a].Span.Bottom, placed[b].Span.Bottom);
            // Spans that only touch share no length and are not an overlap: [0, 1000] and [1000,
            // 2000] give top 1000 and bottom 1000 and are skipped.
            if (bottom <= top)
                continue;
            // SeasonWins, with no picked cores, says whether a beats b.
            const bool aWins = SeasonWins(season, placed, {}, a, b);
            expected.emplace_back(top, bottom, aWins ? a : b, aWins ? b : a);
        }
    }
    // Tuples sort by top, then bottom, then winner and loser; the record must list its overlaps in
    // this same order for the index-by-index checks below.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(built.record.Overlaps.size(), expected.size());
    ASSERT_GE(expected.size(), 40u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const TRecordOverlap& overlap = built.record.Overlaps[i];
        // The season works in whole millimetres and the record in metres, so each expected value
        // is divided by 1000.
        EXPECT_NEAR(overlap.Span.Top, double(std::get<0>(expected[i])) / 1000, 1e-9);
        EXPECT_NEAR(overlap.Span.Bottom, double(std::get<1>(expected[i])) / 1000, 1e-9);
        EXPECT_EQ(overlap.Cores,
                  (std::vector<size_t>{std::get<2>(expected[i]), std::get<3>(expected[i])}));
    }

    // Gaps in the union of the spans: the missing sections and the trims.
    std::vector<TSeasonSpan> spans;
    for (const TSeasonPlaced& one : placed)
        spans.push_back(one.Span);
    std::sort(spans.begin(), spans.end(), [](auto a, auto b) { return a.Top < b.Top; });
    std::vector<TSeasonSpan> gaps;
    // reach is the deepest bottom met so far, and a span that starts below it opens a gap. Spans
    // [0, 1000], [500, 1200] and [1500, 2000] move reach to 1000 and then 1200, and the third span
    // gives the gap [1200, 1500].
    int64_t reach = spans.front().Bottom;
    for (const TSeasonSpan& span : spans) {
        if (span.Top > reach)
            gaps.push_back({reach, span.Top});
        reach = std::max(reach, span.Bottom);
    }
    ASSERT_EQ(built.record.Uncovered.size(), gaps.size());
    bool missingSections = false;
    for (size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_NEAR(built.record.Uncovered[i].Top, double(gaps[i].Top) / 1000, 1e-9);
        EXPECT_NEAR(built.record.Uncovered[i].Bottom, double(gaps[i].Bottom) / 1000, 1e-9);
        // The gap from 150 m to 152 m must be among them.
        missingSections |= gaps[i].Top == 150000 && gaps[i].Bottom == 152000;
    }
    EXPECT_TRUE(missingSections);

    std::vector<QString> unplaced;
    // Unplaced holds indices into the measurements; the two cores named below must be its only
    // entries, in this order.
    for (size_t index : built.record.Unplaced)
        unplaced.push_back(built.measurements[index].CoreName);
    EXPECT_EQ(unplaced, (std::vector<QString>{"TEST-40", "TEST-230"}));
}

TEST(GeneratedSeasonRecord, EverySyntheticPeakIsFoundWithinOneStepAndNoOther)
{
    const TGeneratedSeason season = GenerateSeason();
    const TBuilt built = build(season);
    // Every synthetic peak must be found and no other, in the same order, since found and true
    // peaks are matched by index.
    ASSERT_EQ(built.peaks.Peaks.size(), season.Peaks.size());
    for (size_t i = 0; i < season.Peaks.size(); ++i) {
        const TSeasonPeak& truth = season.Peaks[i];
        const TRecordPeak& found = built.peaks.Peaks[i];
        const double depth = double(truth.DepthMm) / 1000;
        // One step plus 1e-9 allows for rounding in the step centres.
        EXPECT_LE(std::fabs(found.MaxDepth - depth), built.record.Step + 1e-9)
            << "peak at " << depth << " found at " << found.MaxDepth;
        EXPECT_LT(found.Top, depth);
        EXPECT_GT(found.Bottom, depth);
        // The peak's height over the background, less what a 1 cm median of
        // a 4 cm triangle takes off its tip.
        size_t highest = found.FirstStep;
        for (size_t s = found.FirstStep; s <= found.LastStep; ++s) {
            if (built.record.Current[s] > built.record.Current[highest])
                highest = s;
        }
        EXPECT_DOUBLE_EQ(built.record.StepCentre(highest), found.MaxDepth);
        const double background = built.peaks.Background[highest];
        const double height = double(truth.HeightTenths) / 10;
        EXPECT_GT(found.MaxCurrent - background, 0.6 * height);
        EXPECT_LT(found.MaxCurrent - background, 1.1 * height);
        // Ratio is the peak current over the background at its highest step.
        EXPECT_DOUBLE_EQ(found.Ratio, found.MaxCurrent / background);
        ASSERT_EQ(found.Cores.size(), 1u);
        // Sections are 1 m long from 100 m: a peak at 123456 mm gives (123456 - 100000) / 1000 =
        // 23, so its one core must be S0023.
        const int64_t section = (truth.DepthMm - 100000) / 1000;
        EXPECT_EQ(
            built.measurements[built.record.Placed[size_t(found.Cores[0])].Measurement].CoreName,
            QStringLiteral("S%1").arg(section, 4, 10, QChar(u'0')));
    }
}

// The season's points are 1 mm apart. At a step of 0.5 mm every other step
// inside a core holds no point; the peaks are still those of the 1 mm step,
// where every step holds one.
TEST(GeneratedSeasonRecord, AStepFinerThanThePointsFindsThePeaksOfTheirSpacing)
{
    const TGeneratedSeason season = GenerateSeason();
    const std::vector<TRecordMeasurement> measurements = season.Measurements();
    TPeakSettings peakSettings;
    // The same window of 0.2 is used for both builds, so only the step differs between them.
    peakSettings.Window = 0.2;
    // Rebuilds the record from the same measurements and log at the given step and returns its
    // peaks.
    const auto peaksAt = [&](double step) {
        TRecordSettings settings;
        settings.Step = step;
        return FindRecordPeaks(BuildBoreholeRecord(measurements, season.Log(), settings),
                               peakSettings)
            .Peaks;
    };
    const std::vector<TRecordPeak> spacing = peaksAt(0.001);
    const std::vector<TRecordPeak> finer = peaksAt(0.0005);
    ASSERT_GE(spacing.size(), 3u);
    ASSERT_EQ(finer.size(), spacing.size());
    for (size_t i = 0; i < spacing.size(); ++i) {
        // The tolerance is 0.001 m, one point spacing.
        EXPECT_NEAR(finer[i].Top, spacing[i].Top, 0.001) << spacing[i].MaxDepth;
        EXPECT_NEAR(finer[i].MaxDepth, spacing[i].MaxDepth, 0.001) << spacing[i].MaxDepth;
    }
}

// Trims that leave nothing of a core are told, naming it, instead of the
// core leaving the record without a word.
TEST(RecordPlacingTrims, TrimsThatLeaveNothingAreRefusedNamingTheCore)
{
    TRecordMeasurement measurement;
    measurement.CoreName = "B-7";
    // 201 points every 5 mm over a 1 m core, all with a current of 2.
    for (int mm = 0; mm <= 1000; mm += 5)
        measurement.Points.push_back({mm / 1000.0, 2.0});
    TDepthLogEntry entry;
    entry.CoreName = "B-7";
    entry.TopDepth = 100;
    // Trims of 600 mm and 400 mm add up to the whole 1000 mm of the core, so the core must be
    // refused.
    entry.TrimTopMm = 600;
    entry.TrimBottomMm = 400;
    try {
        BuildBoreholeRecord({measurement}, {entry});
        ADD_FAILURE() << "trims of the whole core were taken";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("\"B-7\"")) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("600 mm and 400 mm"))
            << error.Message().toStdString();
    }
    entry.TrimBottomMm = 390;
    // A bottom trim of 390 mm leaves positions 600 to 610 mm, which hold the points at 600, 605
    // and 610, so three points are used.
    EXPECT_EQ(BuildBoreholeRecord({measurement}, {entry}).Placed.at(0).PointsUsed, 3);
}

// A core in a download, read from the unit's text: readings it lacks stay out.
TEST(RecordInput, MeasurementOfACoreLeavesOutMissingReadings)
{
    // The second and third readings each lack a value, so only the first and last should become
    // points.
    QStringList lines =
        CoreDump("B12", 1700000000, {{0.0, 2.1}, {0.001, kMissing}, {kMissing, 3.0}, {0.003, 2.4}});
    // TECMCore is given the lines without the first line CoreDump returns.
    lines.removeFirst();
    const TECMCore core(lines);
    const TRecordMeasurement measurement = RecordMeasurementOf(core, "a.ecmdump");
    EXPECT_EQ(measurement.CoreName, "B12");
    // The id pairs the download name passed in with the key read from the dump.
    EXPECT_EQ(measurement.Id, (TMeasurementId{"a.ecmdump", 1700000000}));
    ASSERT_EQ(measurement.Points.size(), 2u);
    EXPECT_DOUBLE_EQ(measurement.Points[1].Position, 0.003);
    EXPECT_DOUBLE_EQ(measurement.Points[1].Current, 2.4);
}

// A core saved in several downloads is read once: the copy with most points
// stays; cores that differ stay, whatever they share.
TEST(RecordInput, ARepeatedMeasurementIsReadOnce)
{
    const auto measurement = [](const char* name, int32_t key, const char* download,
                                std::vector<TRecordPoint> points) {
        // A measurement is its core name, its id of download and key, and its points.
        return TRecordMeasurement{name, {download, key}, std::move(points)};
    };
    const std::vector<TRecordPoint> whole{{0.0, 2.0}, {0.001, 2.5}, {0.002, 3.0}, {0.003, 2.2}};
    const std::vector<TRecordPoint> cut{{0.0, 2.0}, {0.001, 2.5}, {0.002, 9.9}};
    const std::vector<TRecordPoint> other{{0.0, 2.0}, {0.001, 2.5}, {0.002, 3.0}, {0.003, 7.0}};
    // Each case gives the measurements in order and the downloads expected to remain, in order.
    // Identical copies keep the first. A cut copy gives way to the whole one wherever it stands. A
    // differing last point, another name or another key keeps both.
    const struct
    {
        const char* what;
        std::vector<TRecordMeasurement> in;
        std::vector<QString> keptDownloads;
    } cases[] = {
        {"the memory downloaded twice",
         {measurement("B-1", 100, "mon", whole), measurement("B-1", 100, "tue", whole)},
         {"mon"}},
        {"a cut download, then the whole one",
         {measurement("B-1", 100, "cut", cut), measurement("B-1", 100, "whole", whole)},
         {"whole"}},
        {"the whole one first",
         {measurement("B-1", 100, "whole", whole), measurement("B-2", 200, "whole", cut),
          measurement("B-1", 100, "cut", cut)},
         {"whole", "whole"}},
        {"the last point differs",
         {measurement("B-1", 100, "a", whole), measurement("B-1", 100, "b", other)},
         {"a", "b"}},
        {"another name", {measurement("B-1", 100, "a", whole), measurement("B-9", 100, "b", whole)},
         {"a", "b"}},
        {"measured again later",
         {measurement("B-1", 100, "a", whole), measurement("B-1", 160, "b", whole)},
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied because DropRepeatedMeasurements changes the vector it is given, returning how
        // many it removed.
        std::vector<TRecordMeasurement> measurements = c.in;
        EXPECT_EQ(DropRepeatedMeasurements(measurements), c.in.size() - c.keptDownloads.size());
        std::vector<QString> kept;
        for (const TRecordMeasurement& m : measurements)
            kept.push_back(m.Id.Download);
        EXPECT_EQ(kept, c.keptDownloads);
    }
}

// One core of 10 cm, points every 5 mm with the current telling the position.
struct TPlacingCase
{
    // Also the test's name, with each character that is not a letter or digit made '_'.
    const char* name;
    TWandDirection direction;
    // Left empty, the core's length comes from its points, 10 cm here.
    std::optional<double> length;
    // Millimetres cut off the top and bottom in depth, passed as TrimTopMm and TrimBottomMm.
    double trimTop;
    double trimBottom;
    // The first step with a point, in cm below 10 m, and the median current
    // of each step from there on (-1: gap).
    int64_t first;
    std::vector<double> currents;
};

// An empty fixture, needed only to run PlacesTrimsAndResamples once for each TPlacingCase.
class RecordPlacing : public testing::TestWithParam<TPlacingCase>
{
};

TEST_P(RecordPlacing, PlacesTrimsAndResamples)
{
    const TPlacingCase& c = GetParam();
    TRecordMeasurement measurement;
    measurement.CoreName = "C";
    // The current equals the position in millimetres, so each step's median shows which points
    // landed in it.
    for (int mm = 0; mm <= 100; mm += 5)
        measurement.Points.push_back({mm / 1000.0, double(mm)});
    TDepthLogEntry entry;
    entry.CoreName = "C";
    entry.TopDepth = 10.0;
    entry.Direction = c.direction;
    entry.Length = c.length;
    entry.TrimTopMm = c.trimTop;
    entry.TrimBottomMm = c.trimBottom;
    const TBoreholeRecord record = BuildBoreholeRecord({measurement}, {entry});
    std::vector<double> currents;
    // Gap steps read as -1 so that gaps and currents can sit in one list.
    for (size_t s = 0; s < record.StepCount(); ++s)
        currents.push_back(record.IsGap(s) ? -1 : record.Current[s]);
    // FirstStep counts steps from depth 0; at the 1 cm step these cases use, step 1000 starts at
    // 10 m, so the difference is centimetres below the core's top.
    const int64_t firstCentimetre = record.FirstStep - 1000;
    std::vector<double> expected = c.currents;
    EXPECT_EQ(firstCentimetre, c.first) << c.name;
    EXPECT_EQ(currents, expected) << c.name;
}

// In "up, trimmed" the top of the core in depth holds position 100. Trimming 6 mm drops positions
// 100 and 95, so the first centimetre holds nothing and the first step is 1, holding positions 90
// and 85 with median 87.5. In "down, trimmed" the 20 mm bottom trim removes 85 to 100, leaving 80
// alone in the last step.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordPlacing,
    testing::Values(
        // Down: positions 0, 5 in the first cm (median 2.5), ..., 100 alone in the last.
        TPlacingCase{"down",
                     TWandDirection::Down,
                     std::nullopt,
                     0,
                     0,
                     0,
                     {2.5, 12.5, 22.5, 32.5, 42.5, 52.5, 62.5, 72.5, 82.5, 92.5, 100}},
        // Up over the same length: the largest position lies at the top.
        TPlacingCase{"up",
                     TWandDirection::Up,
                     std::nullopt,
                     0,
                     0,
                     0,
                     {97.5, 87.5, 77.5, 67.5, 57.5, 47.5, 37.5, 27.5, 17.5, 7.5, 0}},
        // Up with a longer core from the log: everything 2 cm deeper.
        TPlacingCase{"up, longer",
                     TWandDirection::Up,
                     0.12,
                     0,
                     0,
                     2,
                     {97.5, 87.5, 77.5, 67.5, 57.5, 47.5, 37.5, 27.5, 17.5, 7.5, 0}},
        // Trims at the ends in depth: 5 mm off the top keeps the point at 5 mm.
        TPlacingCase{"down, trimmed",
                     TWandDirection::Down,
                     std::nullopt,
                     5,
                     20,
                     0,
                     {5, 12.5, 22.5, 32.5, 42.5, 52.5, 62.5, 72.5, 80}},
        TPlacingCase{"up, trimmed",
                     TWandDirection::Up,
                     std::nullopt,
                     6,
                     0,
                     1,
                     {87.5, 77.5, 67.5, 57.5, 47.5, 37.5, 27.5, 17.5, 7.5, 0}}),
    [](const testing::TestParamInfo<TPlacingCase>& info) {
        std::string name = info.param.name;
        // Parameter names may hold only letters, digits and '_', so "up, longer" becomes
        // "up__longer".
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// A depth that lies exactly on a step boundary must land in the step that starts there, even when
// the division falls just short. 12.3449 shows that a depth inside a step stays in that step.
TEST(RecordStep, DepthsOnAStepBoundaryBelongToThatStep)
{
    // 12.34 / 0.01 is 1233.9999999999998 in doubles.
    for (const auto& [depth, step, index] :
         std::vector<std::tuple<double, double, int64_t>>{{12.34, 0.01, 1234},
                                                          {0.29, 0.01, 29},
                                                          {100.0 + 0.57, 0.01, 10057},
                                                          {12.3449, 0.01, 1234},
                                                          {0.7, 0.1, 7},
                                                          {999.995, 0.005, 199999}})
        EXPECT_EQ(RecordStepOf(depth, step), index) << depth << " / " << step;
}

TEST(RecordStep, AStepThatIsNotPositiveIsRefused)
{
    TRecordSettings settings;
    // A zero, a negative and a NaN step are each refused, even with no cores and an empty log to
    // build.
    for (double step : {0.0, -0.01, std::nan("")}) {
        settings.Step = step;
        EXPECT_THROW(BuildBoreholeRecord({}, {}, settings), Exception);
    }
}

// A depth typed wrong by kilometres is told, not turned into a record of
// hundreds of millions of steps.
TEST(RecordStep, ASpanOfMoreStepsThanAnyBoreholeIsRefused)
{
    std::vector<TRecordMeasurement> cores(2);
    TDepthLog log(2);
    for (int i = 0; i < 2; ++i) {
        cores[size_t(i)].CoreName = QStringLiteral("C%1").arg(i);
        cores[size_t(i)].Points.push_back({0.0, 1.0});
        log[size_t(i)].CoreName = cores[size_t(i)].CoreName;
    }
    // Cores at 0 m and 99,999 m, each with a single point.
    log[1].TopDepth = 99'999;
    TRecordSettings settings;
    // At 0.1 mm the span needs about a billion steps, which must be refused.
    settings.Step = 0.0001;
    EXPECT_THROW(BuildBoreholeRecord(cores, log, settings), Exception);
    settings.Step = 0.01;
    // At 1 cm, 99,999 / 0.01 gives 9,999,900 steps between the two tops, plus the one holding the
    // deeper core's point: 9,999,901.
    EXPECT_EQ(BuildBoreholeRecord(cores, log, settings).StepCount(), size_t(9'999'901));
}

// A depth far beyond any borehole (typed in the table, or made by a name rule
// with a wrong section length) is told with the core's name, never turned
// into a step index that does not fit or a vector no memory holds.
TEST(RecordStep, ADepthBeyondAnyStepIndexIsRefused)
{
    std::vector<TRecordMeasurement> cores(2);
    TDepthLog log(2);
    for (int i = 0; i < 2; ++i) {
        cores[size_t(i)].CoreName = QStringLiteral("C%1").arg(i);
        cores[size_t(i)].Points.push_back({0.0, 1.0});
        cores[size_t(i)].Points.push_back({0.5, 1.0});
        log[size_t(i)].CoreName = cores[size_t(i)].CoreName;
    }
    // Huge finite depths of both signs and a value near the largest double, each tried with the
    // core read in either direction.
    for (double far : {1e300, -1e300, 1e17, -1e17, 1.7e308}) {
        log[1].TopDepth = far;
        for (TWandDirection direction : {TWandDirection::Down, TWandDirection::Up}) {
            log[1].Direction = direction;
            try {
                BuildBoreholeRecord(cores, log);
                ADD_FAILURE() << far << " was placed";
            } catch (const Exception& error) {
                // The message must start by naming the core and end with the advice, whatever
                // depth is shown between the two.
                EXPECT_TRUE(error.Message().startsWith("Core \"C1\" lies at "))
                    << qPrintable(error.Message());
                EXPECT_TRUE(
                    error.Message().endsWith("Check the depth log for a depth typed wrong."))
                    << qPrintable(error.Message());
            }
        }
    }
}

} // namespace

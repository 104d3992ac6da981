/*
 * Covers the depth log's CSV form and how it meets the catalogue. Parsing reads a name, a top
 * depth and an optional bottom depth into rows with a length, and written text parses back to the
 * same text. Bad lines are refused with a message naming the problem. Merging an import keeps the
 * fields only the catalogue holds, and a name rule turns the number in a core name into a top
 * depth.
 */
#include "catalog/DepthLogTransfer.h"
#include "CatalogTestSupport.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using Dir = TWandDirection;

TEST(DepthLogTransferTest, CsvRoundTripsUnchanged)
{
    const QString text = QStringLiteral("name,top_depth_m,bottom_depth_m\n"
                                        "# from the drillers' book\n"
                                        "B-1,10.5,11.48\n"
                                        "\"B,2\",11.48\n"
                                        "\"say \"\"x\"\"\",12.0,13.25\n");
    const std::vector<TDepthLogRow> first = ParseDepthLogCsvRows(text);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].CoreName, "B-1");
    // Length is bottom minus top, 11.48 - 10.5 = 0.98. The line starting with # is skipped, and a
    // row with no bottom depth has no length.
    EXPECT_DOUBLE_EQ(*first[0].Length, 0.98);
    EXPECT_EQ(first[1].CoreName, "B,2");
    EXPECT_FALSE(first[1].Length);
    EXPECT_EQ(first[2].CoreName, "say \"x\"");
    const QByteArray written = DepthLogCsvRowsText(first);
    EXPECT_TRUE(written.startsWith("name,top_depth_m,bottom_depth_m\r\n"));
    const std::vector<TDepthLogRow> second = ParseDepthLogCsvRows(QString::fromUtf8(written));
    // Writing the reparsed rows gives the same bytes again, so the written form is stable.
    EXPECT_EQ(DepthLogCsvRowsText(second), written);
    ASSERT_EQ(second.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(second[i].CoreName, first[i].CoreName);
        EXPECT_DOUBLE_EQ(second[i].TopDepth, first[i].TopDepth);
    }
}

TEST(DepthLogTransferTest, LinesThatAreNotALogAreRefusedByLine)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"A,1\nB\n", "line 2"},
        {"A,1\nB,x\n", "line 2"},
        {"A,1\nA,2\n", "in the log twice"},
        {"A,2,1\n", "above the top"},
        {"A,1,2,3\n", "more than name, top depth and bottom depth"},
        {"A,1\n\"B,2\n", "not closed"},
    };
    for (const auto& [text, said] : cases) {
        SCOPED_TRACE(text);
        try {
            ParseDepthLogCsvRows(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(QLatin1String(said))) << error.what();
        }
    }
}

TEST(DepthLogTransferTest, ImportKeepsWhatOnlyTheCatalogueKnows)
{
    const std::vector<TDepthLogRow> kept = {LogRow("A", 1.0, Dir::Up, 1.0, 12, 3, "brittle")};
    const std::vector<TDepthLogRow> merged =
        MergeDepthLogRows(kept, {LogRow("A", 5.0, Dir::Down, 0.5), LogRow("B", 6.0)});
    ASSERT_EQ(merged.size(), 2u);
    // A takes top 5.0 and length 0.5 from the import but keeps Up, its trims and its note from the
    // catalogue. B is new and comes in as given.
    EXPECT_EQ(merged[0], LogRow("A", 5.0, Dir::Up, 0.5, 12, 3, "brittle"));
    EXPECT_EQ(merged[1], LogRow("B", 6.0));
}

TEST(DepthLogTransferTest, ANameRuleFillsExactlyTheNamesItMatches)
{
    TDepthNameRule rule;
    rule.pattern = QStringLiteral("B#");
    rule.sectionLength = 0.55;
    rule.offset = 2.0;
    std::vector<TDepthLogRow> rows = {LogRow("B10", 0.0, Dir::Up, 0.5, 0, 0, "kept")};
    const QStringList filled =
        ApplyDepthNameRule(rows, {"B10", "b12", "B12x", "AB3", "B", "C7"}, rule);
    // Matching ignores case but must cover the whole name, so B12x, AB3, B and C7 are left out.
    // The filled names come back in the order they were offered.
    EXPECT_EQ(filled, (QStringList{"B10", "b12"}));
    ASSERT_EQ(rows.size(), 2u);
    // # takes the number in the name: B10 gives 10 × 0.55 + 2.0 = 7.5 and b12 gives 12 × 0.55 +
    // 2.0 = 8.6. B10's existing row is updated in place and keeps its note.
    EXPECT_DOUBLE_EQ(rows[0].TopDepth, 7.5);
    EXPECT_EQ(rows[0].Note, "kept");
    EXPECT_EQ(rows[1].CoreName, "b12");
    EXPECT_DOUBLE_EQ(rows[1].TopDepth, 8.6);

    rule.pattern = QStringLiteral("*-#");
    // With * in front of the dash, # reads the last number, 3, not 2024.
    EXPECT_EQ(DepthNameRuleTop(rule, "NEEM-2024-3"), 3 * 0.55 + 2.0);
    rule.pattern = QStringLiteral("*");
    // A pattern without # has no number to turn into a depth, so it throws.
    EXPECT_THROW(DepthNameRuleTop(rule, "X1"), Exception);
}

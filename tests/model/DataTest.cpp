/*
 * Tests for TECMData, which splits a text dump into cores at separator lines, keeps at most one
 * core per key and serves cores by key. LoadDump may be called repeatedly and only adds;
 * FillCoreList, GetSummary, GetCore, CoreAt and IndexOf then read the held cores, and Clear
 * empties them. The tests expect Generation to change whenever the held set changes, and to differ
 * between collections. Dumps are built with dumpOf and coreLines, so each case gives only a core's
 * name, key and any special data lines.
 */
#include "model/ECMData.h"

#include "SampleDump.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using IndexMap = std::map<int32_t, int32_t>;

// Holds what FillCoreList gives: core names in list order, and a map from list position to core
// key.
struct Listing
{
    QStringList names;
    IndexMap index;
};

Listing listingOf(const TECMData& data)
{
    // Seeded with a stale name and a stale entry, so the tests show that FillCoreList replaces
    // both containers rather than appending to them.
    Listing listing{{"stale"}, {{7, 7}}};
    data.FillCoreList(listing.names, listing.index);
    return listing;
}

TEST(Data, SampleDumpIsListedByKey)
{
    TECMData data;
    data.LoadDump(dumpOf(
        {sampleCoreLines(), coreLines("33R92", "1547494000"), coreLines("33R25", "1547495978")}));
    const Listing listing = listingOf(data);
    // The list is ordered by key, not by dump order: 1547494000 < 1547494978 < 1547495978 puts the
    // second dumped core first.
    EXPECT_EQ(listing.names, (QStringList{"33R92", "33R71", "33R25"}));
    EXPECT_EQ(listing.index, (IndexMap{{0, 1547494000}, {1, 1547494978}, {2, 1547495978}}));
}

TEST(Data, DumpShapes)
{
    // A data line with four fields, which makes its whole core fail to load.
    const QStringList fourFields{"0.001, 1.9,  0, 8712854"};
    // Each dump must load without throwing and list exactly the given names. A core whose lines
    // fail is skipped and later cores still load. A key that does not parse counts as -1, so 'x'
    // and the empty key collide and only the first stays. A line starting with '**' splits a core
    // wherever it stands, while a lone '*' stays in the following core and keeps it from loading.
    // Equal names under different keys are both kept.
    const struct
    {
        const char* what;
        QStringList dump;
        QStringList names;
    } cases[] = {
        {"empty dump", {}, {}},
        {"only separators", {kSeparator, "**", kSeparator}, {}},
        {"no separator: one core", sampleCoreLines(), {"33R71"}},
        {"separator at the end", dumpOf({sampleCoreLines()}) << kSeparator, {"33R71"}},
        {"bad second core",
         dumpOf({coreLines("a", "1"), coreLines("b", "2", fourFields), coreLines("c", "3")}),
         {"a", "c"}},
        {"same key: first wins",
         dumpOf({coreLines("first", "9"), coreLines("second", "9")}),
         {"first"}},
        {"unreadable keys are -1, first wins",
         dumpOf({coreLines("x", "x"), coreLines("y", ""), coreLines("z", "2")}),
         {"x", "z"}},
        {"any line starting ** separates",
         QStringList{"*"} + sampleCoreLines().mid(0, 3) << "**x" << sampleCoreLines().mid(3),
         {}},
        {"a single * is part of a core", QStringList{"*"} + coreLines("n", "4"), {}},
        {"duplicate names both listed",
         dumpOf({coreLines("n", "1"), coreLines("n", "2")}),
         {"n", "n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TECMData data;
        EXPECT_NO_THROW(data.LoadDump(c.dump));
        EXPECT_EQ(listingOf(data).names, c.names);
        // The index must have one entry per listed name, so a dropped core leaves no key behind.
        EXPECT_EQ(listingOf(data).index.size(), size_t(c.names.size()));
    }
}

TEST(Data, LoadAddsToPresentCoresAndClearEmpties)
{
    TECMData data;
    data.LoadDump(dumpOf({coreLines("old", "5")}));
    // Key 5 is already held, so 'new' is dropped and 'old' stays; only 'later' is added.
    data.LoadDump(dumpOf({coreLines("new", "5"), coreLines("later", "6")}));
    EXPECT_EQ(listingOf(data).names, (QStringList{"old", "later"}));
    data.Clear();
    EXPECT_TRUE(listingOf(data).names.isEmpty());
    EXPECT_TRUE(listingOf(data).index.empty());
}

TEST(Data, AddCoreTakesTheHeaderLines)
{
    TECMData data;
    QStringList lines = sampleCoreLines();
    // AddCore removes the lines it uses from the list it is given, so three lines remain
    // afterwards.
    data.AddCore(lines);
    EXPECT_EQ(lines.size(), 3);
    QStringList tooShort{"Name: x"};
    // A list with too few lines is ignored without throwing, so the count stays at one.
    EXPECT_NO_THROW(data.AddCore(tooShort));
    EXPECT_EQ(data.CoreCount(), 1u);
}

TEST(Data, GetCoreAndSummary)
{
    TECMData data;
    data.LoadDump(dumpOf({sampleCoreLines()}));
    EXPECT_EQ(data.GetCore(1547494978).GetName(), QStringLiteral("33R71"));

    QStringList summary{"stale"};
    // False selects imperial units: the last point's position of 0.002 shows as 0.007 feet next to
    // 1.900, each with the user's decimal mark.
    data.GetSummary(1547494978, summary, false);
    // Eight heading lines come before the three point rows.
    ASSERT_EQ(summary.size(), 11);
    EXPECT_EQ(summary[0], QStringLiteral("33R71"));
    EXPECT_EQ(summary[10].trimmed(),
              QString(u'0' + UserDecimalSeparator() + "007  1" + UserDecimalSeparator() + "900"));

    // A neighbouring key and -1, the key given to unreadable text, are both absent.
    for (int32_t key : {1547494977, -1}) {
        summary = QStringList{"stale"};
        try {
            data.GetSummary(key, summary, true);
            ADD_FAILURE() << "found " << key;
        } catch (const EResNotFound& e) {
            EXPECT_EQ(e.Message(), QString::number(key) + " Not Found");
        }
        // Even when the lookup fails, the output list is left empty rather than stale.
        EXPECT_TRUE(summary.isEmpty());
        EXPECT_THROW(data.GetCore(key), EResNotFound);
    }
}

// Damaged downloads: none of this may escape LoadDump or break what follows.
TEST(Data, SurvivesHostileDumps)
{
    QStringList dump = dumpOf({sampleCoreLines()});
    // A line of a million digits after a separator, then a core whose name is a million characters
    // long.
    dump << kSeparator << QString(1'000'000, u'9');
    dump << kSeparator << coreLines(QString(1'000'000, u'n'), "7");
    // Extreme values: 1e308 overflows when converted to feet, 1e-320 is subnormal, and the counts
    // sit at the int32 limits.
    dump << kSeparator
         << coreLines("huge", "8",
                      {"1e308, 1e308, 0, 1, 1", "-1e308, 1e-320, 0, -2147483648, 1",
                       "99999999999, 0.0000001, 0, 2147483647, 1"});
    // Eight Latin-1 characters, including NUL, 0x01 and 0xff, then four commas so the field count
    // is right.
    dump << kSeparator << coreLines("bin", "9") << QString::fromLatin1("\0\x01\xff,,,,", 8);
    dump << kSeparator << coreLines(QString::fromLatin1("nul\0name", 8), "10");
    // Header-like lines with unmatched brackets and no values.
    dump << kSeparator
         << QStringList{"Battery (V): (", "Temperature (C): )(", "Output (V): ((", ":", "(", ")"};

    // A fixed seed, so each run builds the same 50 random cores.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 80);
    for (int core = 0; core < 50; ++core) {
        QStringList lines = coreLines("r" + QString::number(core), QString::number(100 + core));
        for (int i = 0; i < 10; ++i) {
            QString line;
            // About half the characters come from the 15-character set of digits, sign, point,
            // 'e', comma and space, so many lines look nearly numeric; the rest are arbitrary code
            // units below 256. The index n % 15 walks that set as n counts down.
            for (int n = length(random); n > 0; --n)
                line += QChar(char16_t(byte(random) < 128 ? u",.-e 0123456789"[n % 15]
                                                          : char16_t(byte(random))));
            lines << line;
        }
        dump << kSeparator << lines;
    }

    TECMData data;
    // ASSERT, because nothing after this makes sense if the load threw.
    ASSERT_NO_THROW(data.LoadDump(dump));
    const Listing listing = listingOf(data);
    for (int32_t key : {7, 8, 10, 1547494978})
        EXPECT_EQ(data.GetCore(key).GetTimestamp(), key);
    EXPECT_THROW(data.GetCore(9), EResNotFound) << "a NUL byte is no number";
    // Every listed core must give its summary and its CSV lines without throwing.
    for (const auto& [position, key] : listing.index) {
        QStringList lines;
        EXPECT_NO_THROW(data.GetSummary(key, lines, false));
        EXPECT_NO_THROW(data.GetCore(key).AddCsvLines(lines, true));
    }
    QStringList huge;
    data.GetSummary(8, huge, false);
    // From row 8 on are the points in feet. 1e308 becomes INF, and its current of 1e308 needs the
    // exponent form. -1e308 becomes -INF, and 1e-320 rounds to 0.000. 99999999999 times 3.28084
    // gives 3.280840E+11, which is wider than the column, so the 0.000 for a current of 1e-7
    // follows with no gap.
    EXPECT_EQ(huge.mid(8),
              (QStringList{"INF    1.000000E+308", "-INF   0.000  ", "3.280840E+110.000  "}));
}

} // namespace

// CoreAt returns a pointer into the collection, or null for an absent key. IndexOf gives a key's
// position in key order, -1 if absent, so key 10 is at 0 and key 20 at 1 though B was loaded
// first.
TEST(Data, CoreAtGivesTheHeldCoreAndGenerationFollowsChanges)
{
    TECMData data;
    const uint64_t empty = data.Generation();
    data.LoadDump(dumpOf({coreLines("B", "20"), coreLines("A", "10")}));
    EXPECT_NE(data.Generation(), empty);
    ASSERT_NE(data.CoreAt(20), nullptr);
    EXPECT_EQ(data.CoreAt(20)->GetName(), QStringLiteral("B"));
    EXPECT_EQ(data.CoreAt(20), data.CoreAt(20)) << "the same core, not a copy";
    EXPECT_EQ(data.CoreAt(30), nullptr);
    EXPECT_EQ(data.IndexOf(10), 0);
    EXPECT_EQ(data.IndexOf(20), 1);
    EXPECT_EQ(data.IndexOf(30), -1);

    // A core that is dropped changes nothing; one that is added or a clear does.
    const uint64_t loaded = data.Generation();
    data.LoadDump(dumpOf({coreLines("again", "10")}));
    EXPECT_EQ(data.Generation(), loaded);
    data.LoadDump(dumpOf({coreLines("C", "30")}));
    EXPECT_NE(data.Generation(), loaded);
    const uint64_t three = data.Generation();
    data.Clear();
    EXPECT_NE(data.Generation(), three);

    // Two collections built apart never share a generation.
    TECMData other;
    EXPECT_NE(other.Generation(), data.Generation());
}

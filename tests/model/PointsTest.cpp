/*
 * Checks the point container of TECMCore and the line-by-line TECMCoreReader. Cores are built by
 * putting point lines behind sample header lines. Each generated point line encodes its index in
 * every field, so a point stored under the wrong key or read from the wrong line fails on value.
 * The point tests cover key order, find, at, iterator arithmetic, exact line text and copies that
 * outlive the original. The reader tests compare the reader with the list constructor over good
 * and bad input, and check that it starts afresh after each Finish.
 */
#include "model/ECMCore.h"
#include "model/ECMCoreReader.h"
#include "model/ECMData.h"

#include "SampleDump.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <stdexcept>

namespace {

// A point line whose every number tells its index.
QString pointLine(int i)
{
    // Every field is a function of i. For i = 4097: 4097 / 1000 = 4, 4097 % 1000 = 97 padded to
    // 097, 4097 % 97 = 23, then -4097, 8704097 and 8195, giving "4.097, 23, -4097, 8704097, 8195".
    return QStringLiteral("%1.%2, %3, %4, %5, %6")
        .arg(i / 1000)
        .arg(i % 1000, 3, 10, QChar(u'0'))
        .arg(i % 97)
        .arg(-i)
        .arg(8700000 + i)
        .arg(2 * i + 1);
}

TECMCore coreOf(const QStringList& points)
{
    // The six header lines come first, with name P and a fixed date number, and the given lines
    // follow as points; an empty list gives a core with headers only.
    QStringList lines = coreLines(QStringLiteral("P"), QStringLiteral("1600000000"), points);
    return TECMCore(lines);
}

TEST(Points, KeepEveryPointInLineOrderAcrossBlocks)
{
    // More than two blocks of points, so block edges are crossed.
    QStringList lines;
    for (int i = 0; i < 9000; ++i)
        lines << pointLine(i);
    const TECMCore core = coreOf(lines);
    const TECMPoints& points = core.GetPoints();
    ASSERT_EQ(points.size(), 9000u);
    int expected = 0;
    // Range-for yields key and point pairs; the test expects keys to run 0, 1, 2 and on in the
    // order the lines were given, with no gaps.
    for (const auto& [key, point] : points) {
        ASSERT_EQ(key, expected);
        ASSERT_EQ(point.GetLineText(), pointLine(key));
        ASSERT_EQ(point.GetPosition(), key / 1000.0);
        ASSERT_EQ(point.GetCurrent(), key % 97);
        ASSERT_EQ(point.GetThirdValue(), -key);
        ASSERT_EQ(point.GetCurrentCount(), 8700000 + key);
        ASSERT_EQ(point.GetPositionCount(), 2 * key + 1);
        ++expected;
    }
    EXPECT_EQ(expected, 9000);
    // Keys on both sides of 4096 and 8192, plus the first and last, are checked through at, find
    // and iterator advance alike.
    for (int key : {0, 4095, 4096, 4097, 8191, 8192, 8999}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(points.at(key).GetLineText(), pointLine(key));
        const auto found = points.find(key);
        ASSERT_NE(found, points.end());
        EXPECT_EQ(found->first, key);
        EXPECT_EQ(found->second.GetPositionCount(), 2 * key + 1);
        // Advancing begin by key steps must land on the point with that key, so iterator steps
        // have to carry across block edges.
        EXPECT_EQ(std::next(points.begin(), key)->second.GetLineText(), pointLine(key));
    }
}

TEST(Points, AKeyOutsideTheCoreFindsNothing)
{
    const TECMCore core = coreOf({pointLine(0), pointLine(1)});
    const TECMPoints& points = core.GetPoints();
    // -1 is below the first key, 2 is one past the last and 1 << 20 is far beyond; each must give
    // end from find and std::out_of_range from at.
    for (int key : {-1, 2, 1 << 20}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(points.find(key), points.end());
        EXPECT_THROW(points.at(key), std::out_of_range);
    }
    // Subtracting iterators gives the point count, so the iterators must support a difference.
    EXPECT_EQ(points.end() - points.begin(), 2);
    // Headers with no point lines give an empty container, both by empty() and by begin equal to
    // end.
    const TECMCore empty = coreOf({});
    EXPECT_TRUE(empty.GetPoints().empty());
    EXPECT_EQ(empty.GetPoints().begin(), empty.GetPoints().end());
}

TEST(Points, LineTextComesBackExactlyAsReceived)
{
    // The third value may be any text, so the line text must survive whatever
    // characters it holds; blanks around the numbers are kept too.
    const QStringList lines{
        QStringLiteral("0.000, 1.9,  0, 8713925, 3"),
        QStringLiteral("  1.5  ,   2e1  ,  x  , -4, +5"),
        QString::fromLatin1("0,0,\xe9\xff\xa0,0,0"),
        QStringLiteral("0,0,\u20ac\u4e2d,0,0"),
        QStringLiteral("0,0,\U0001F600,0,0"),
        QStringLiteral("0,0,,0,0"),
        QString(QStringLiteral("0,0,%1,0,0")).arg(QString(5000, u'y')),
    };
    const TECMCore core = coreOf(lines);
    ASSERT_EQ(core.GetPoints().size(), size_t(lines.size()));
    // Keys index the list directly because point keys start at 0 and follow line order.
    for (const auto& [key, point] : core.GetPoints())
        EXPECT_EQ(point.GetLineText(), lines[key]);
}

TEST(Points, ACopiedCoreKeepsItsPointsWhenTheOriginalIsGone)
{
    // The original lives in an optional so that reset destroys it while the copy is still in use.
    std::optional<TECMCore> original = coreOf({pointLine(7), pointLine(8)});
    const TECMCore copy = *original;
    original.reset();
    EXPECT_EQ(copy.GetPoints().at(0).GetLineText(), pointLine(7));
    EXPECT_EQ(copy.GetPoints().at(1).GetLineText(), pointLine(8));
}

// The line-by-line reader gives the same core as the whole-list constructor,
// or none where the constructor raises.
TEST(CoreReader, ReadsEachCoreAsTheListConstructorDoes)
{
    const QStringList core = sampleCoreLines();
    // Each case pairs a name for SCOPED_TRACE with the lines fed both ways; core.mid(0, 6) is the
    // six header lines alone and core.mid(6) is the three point lines.
    const struct
    {
        const char* name;
        QStringList lines;
    } cases[] = {
        {"the sample core", core},
        {"headers only", core.mid(0, 6)},
        {"leading empty lines", QStringList{"", ""} + core},
        {"a line of blanks before the headers", QStringList{" "} + core},
        {"an empty line among the headers", core.mid(0, 2) + QStringList{""} + core.mid(2)},
        {"an empty line among the points", core + QStringList{""} + core.mid(6)},
        {"five headers", core.mid(0, 5)},
        {"nothing", {}},
        {"empty lines only", {"", "", ""}},
        {"a header without its count", core.mid(0, 3) + QStringList{"Battery (V).....: 5.9"}},
        {"a bad point line among many", core + QStringList{"1"} + core.mid(6) + core.mid(6)},
        {"a bad last point line", core + QStringList{"0.000, 1.9,  0, 8713925, 3 "}},
        {"a date that does not convert", core.mid(0, 2) + QStringList{"Date: (x)"} + core.mid(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TECMCore> expected;
        // A thrown Exception leaves expected empty, and the reader must then give no core rather
        // than throw.
        try {
            QStringList lines = c.lines;
            expected.emplace(lines);
        } catch (const Exception&) {
        }
        TECMCoreReader reader;
        for (const QString& line : c.lines)
            reader.AddLine(line);
        const std::optional<TECMCore> read = reader.Finish();
        // Both must agree on whether a core came out; only then are the contents compared.
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (!read)
            continue;
        QStringList readSummary;
        QStringList expectedSummary;
        // Both summaries are built with the same arguments, so any difference in the parsed
        // headers or points shows up as differing lines.
        read->AddSummaryLines(readSummary, true, u'.');
        expected->AddSummaryLines(expectedSummary, true, u'.');
        EXPECT_EQ(readSummary, expectedSummary);
        EXPECT_EQ(read->GetSerial(), expected->GetSerial());
        EXPECT_EQ(read->GetTimestamp(), expected->GetTimestamp());
        EXPECT_EQ(read->GetQuickLook().PointCount, expected->GetQuickLook().PointCount);
    }
}

TEST(CoreReader, StartsAfreshAfterEachCore)
{
    TECMCoreReader reader;
    // The first core ends in a line that is not a valid point, so Finish gives nothing.
    for (const QString& line : sampleCoreLines() + QStringList{"bad"})
        reader.AddLine(line);
    EXPECT_FALSE(reader.Finish().has_value());
    // coreLines adds one default point line, so a core named 33R92 with exactly one point shows
    // that nothing was left over from the failed core.
    for (const QString& line : coreLines("33R92", "1547494000"))
        reader.AddLine(line);
    const std::optional<TECMCore> core = reader.Finish();
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(core->GetName(), QStringLiteral("33R92"));
    EXPECT_EQ(core->GetPoints().size(), 1u);
}

} // namespace

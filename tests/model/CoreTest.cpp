/*
 * Tests TECMCore, built from a list of text lines: it skips leading empty lines, takes six header
 * lines (name, serial, date, battery, temperature, output) out of the caller's list, then reads
 * the point lines that follow and throws if one cannot be read. The tests check the values and
 * texts the core derives, the summary block it appends in metric or imperial units and the
 * messages of the exceptions it throws. The last test feeds TECMCoreReader one line at a time and
 * requires it to end with the same core, or none, as reading the whole list at once.
 */
#include "model/ECMCore.h"
#include "model/ECMCoreReader.h"

#include "SampleDump.h"
#include "platform/Exception.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

// Expected metric summary: the name, a row of stars, the time text, battery, temperature and
// output, the point count, stars again, then one row per point with two columns of three decimals.
const QStringList kSummaryMetric{"33R71",
                                 "****************",
                                 " 19-01-14 19:42:58",
                                 " Battery:      5.9 V",
                                 " Temperature:  12.1 C",
                                 " Output:       2634.6 V",
                                 " 3 data points",
                                 "****************",
                                 "0.000  1.900  ",
                                 "0.001  1.900  ",
                                 "0.002  1.900  "};

TEST(Core, ReadsTheSampleCore)
{
    QStringList lines = sampleCoreLines();
    const TECMCore core(lines);
    EXPECT_EQ(core.GetName(), QStringLiteral("33R71"));
    EXPECT_EQ(core.GetSerial(), QStringLiteral("AQT7-003 (1.2)"));
    // The timestamp is the number in the date header's parentheses, and the time text is that
    // number formatted as "yy-MM-dd hh:mm:ss" in UTC.
    EXPECT_EQ(core.GetTimestamp(), 1547494978);
    EXPECT_EQ(core.GetTimestampText(), QStringLiteral("1547494978"));
    EXPECT_EQ(core.GetTimeText(), QStringLiteral("19-01-14 19:42:58"));
    EXPECT_EQ(core.GetPointCountText(), QStringLiteral("3"));
    EXPECT_EQ(core.GetBatteryText(u'.'), QStringLiteral("5.9 V"));
    EXPECT_EQ(core.GetTemperatureText(true, u'.'), QStringLiteral("12.1 C"));
    // Fahrenheit is derived from the stored Celsius value: 12.1 × 9 / 5 + 32 = 53.78, shown with
    // one decimal as 53.8.
    EXPECT_EQ(core.GetTemperatureText(false, u'.'), QStringLiteral("53.8 F"));
    EXPECT_EQ(core.GetOutputText(u'.'), QStringLiteral("2634.6 V"));
    EXPECT_DOUBLE_EQ(core.GetBattery(), 5.9);
    EXPECT_DOUBLE_EQ(core.GetTemperature(), 12.1);
    EXPECT_DOUBLE_EQ(core.GetOutput(), 2634.6);
    EXPECT_EQ(lines, sampleCoreLines().mid(6)) << "only the header lines are taken";
}

TEST(Core, SummaryBlockInBothUnits)
{
    QStringList lines = sampleCoreLines();
    const TECMCore core(lines);

    QStringList summary{"kept"};
    // The block is appended after what the list already holds.
    core.AddSummaryLines(summary, true, u'.');
    EXPECT_EQ(summary, QStringList{"kept"} + kSummaryMetric);

    // In imperial units only the temperature line and the first column of the points change; the
    // first point's 0.000 stays as it is.
    QStringList imperial = kSummaryMetric;
    imperial[4] = " Temperature:  53.8 F";
    imperial[9] = "0.003  1.900  ";
    imperial[10] = "0.007  1.900  ";
    summary.clear();
    core.AddSummaryLines(summary, false, u'.');
    EXPECT_EQ(summary, imperial);
}

TEST(Core, HeaderOnlyCoreHasNoPoints)
{
    QStringList lines = sampleCoreLines().mid(0, 6);
    const TECMCore core(lines);
    QStringList summary;
    core.AddSummaryLines(summary, true, u'.');
    // With no point lines the block is just its eight fixed lines, ending with "0 data points" and
    // the stars.
    ASSERT_EQ(summary.size(), 8);
    EXPECT_EQ(summary[6], QStringLiteral(" 0 data points"));
    EXPECT_EQ(summary[7], QStringLiteral("****************"));
}

TEST(Core, SkipsOnlyTrulyEmptyLeadingLines)
{
    // Empty strings before the headers are skipped.
    QStringList lines = QStringList{"", ""} + sampleCoreLines();
    EXPECT_EQ(TECMCore(lines).GetName(), QStringLiteral("33R71"));

    // A line of blanks becomes the name and shifts every header by one.
    lines = QStringList{"  "} + sampleCoreLines();
    try {
        TECMCore core(lines);
        FAIL() << "accepted";
    } catch (const EDataLineFormatting& e) {
        // The blank line is taken as the name, so the output header falls where the first point is
        // read and is rejected with its whole text in the message.
        EXPECT_EQ(e.Message(), QStringLiteral("Bad Line: Output (V)......: 2634.6 (8831548)"));
    }
}

TEST(Core, TooFewHeaders)
{
    const struct
    {
        QStringList lines;
        const char* message;
    } cases[] = {
        {{}, "Missing Core Information: 0 Headers"},
        {{"", ""}, "Missing Core Information: 0 Headers"},
        {sampleCoreLines().mid(0, 3), "Missing Core Information: 3 Headers"},
        {QStringList{""} + sampleCoreLines().mid(0, 5), "Missing Core Information: 5 Headers"},
    };
    // The message counts the header lines present after the empty leading lines are skipped: two
    // empty lines give 0, and one empty line before five headers gives 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Copied because the constructor removes the header lines from the list it is given.
        QStringList lines = c.lines;
        try {
            TECMCore core(lines);
            ADD_FAILURE() << "accepted";
        } catch (const ENotEnoughCoreHeaders& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
    }
}

// Replaces header line `index` of the sample core and builds the core.
TECMCore coreWithHeader(int index, const QString& header)
{
    // Indexes 0 to 5 address the name, serial, date, battery, temperature and output headers of
    // the sample.
    QStringList lines = sampleCoreLines();
    lines[index] = header;
    return TECMCore(lines);
}

TEST(Core, HeaderValues)
{
    // The value is the text after the first colon with surrounding blanks and control characters
    // removed; an empty value gives an empty name.
    EXPECT_EQ(coreWithHeader(0, "Name............:").GetName(), QString());
    EXPECT_EQ(coreWithHeader(0, "Name: \t 33R71 \x01").GetName(), QStringLiteral("33R71"));
    // A lower-case label or a missing colon leaves the whole line as the name.
    EXPECT_EQ(coreWithHeader(0, "name............: 33R71").GetName(),
              QStringLiteral("name............: 33R71"));
    EXPECT_EQ(coreWithHeader(0, "Name 33R71").GetName(), QStringLiteral("Name 33R71"));
    // Only the first colon splits, so "a:b" is kept whole.
    EXPECT_EQ(coreWithHeader(0, "Name...: a:b").GetName(), QStringLiteral("a:b"));
    EXPECT_EQ(coreWithHeader(1, "ECM Serial: X (2.0)").GetSerial(), QStringLiteral("X (2.0)"));
    // 22.5 × 1.8 + 32 = 72.5; -40 maps to itself and is still shown with one decimal.
    EXPECT_EQ(coreWithHeader(4, "Temperature (C).: 22.5 (350)").GetTemperatureText(false, u'.'),
              QStringLiteral("72.5 F"));
    EXPECT_EQ(coreWithHeader(4, "Temperature (C).: -40 (1)").GetTemperatureText(false, u'.'),
              QStringLiteral("-40.0 F"));
    // A number that does not convert is ignored, the core still loads.
    EXPECT_EQ(coreWithHeader(3, "Battery (V).....: 5,9 (608)").GetName(), QStringLiteral("33R71"));
}

TEST(Core, DateNumber)
{
    const struct
    {
        const char* line;
        int32_t timestamp;
    } cases[] = {
        {"Date............: 19/01/14 19:42:58 (1547494978)", 1547494978},
        {"Date............: 19/01/14 19:42:58", -1},
        {"Date............: 19/01/14 19:42:58 ()", -1},
        {"Date............: 19/01/14 19:42:58 ( 12)", 12},
        {"Date............: 19/01/14 19:42:58 (12 )", -1},
        {"Date............: 19/01/14 19:42:58 (2147483648)", -1},
        {"Date............: 19/01/14 19:42:58 (-2147483648)", -2147483648},
        {"Date............: )(5)", -1},
        {"Date: 42)", 42},
    };
    // The timestamp is -1 when the parenthesised number is missing, empty, followed by a blank or
    // beyond the signed 32-bit range; a leading blank and the smallest 32-bit value are accepted,
    // and with no '(' the text before ')' is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(coreWithHeader(2, QLatin1String(c.line)).GetTimestamp(), c.timestamp);
    }
}

TEST(Core, TimeTextBefore1970IsUnknown)
{
    // A timestamp of -1 or below zero gives "Unknown Time"; 0 and the largest 32-bit value are
    // formatted in UTC.
    EXPECT_EQ(coreWithHeader(2, "Date............: 19/01/14 19:42:58").GetTimeText(),
              QStringLiteral("Unknown Time"));
    EXPECT_EQ(coreWithHeader(2, "Date: (-2147483648)").GetTimeText(),
              QStringLiteral("Unknown Time"));
    EXPECT_EQ(coreWithHeader(2, "Date: (0)").GetTimeText(), QStringLiteral("70-01-01 00:00:00"));
    EXPECT_EQ(coreWithHeader(2, "Date: (2147483647)").GetTimeText(),
              QStringLiteral("38-01-19 03:14:07"));
}

TEST(Core, NumericHeaderWithoutParenthesisIsInvalid)
{
    for (int index : {3, 4, 5}) {
        QStringList lines = sampleCoreLines();
        // Cutting at the first '(' leaves only the label word, so a line beginning "Battery (V)"
        // becomes just "Battery".
        lines[index] = lines[index].left(lines[index].indexOf(u'(')).trimmed();
        try {
            TECMCore core(lines);
            ADD_FAILURE() << "accepted " << index;
        } catch (const EECMException&) {
            ADD_FAILURE() << "the base exception is expected";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid Line"));
        }
    }
}

TEST(Core, OneBadPointLineRejectsTheCore)
{
    QStringList lines = sampleCoreLines();
    // A single unreadable point line among the points makes the constructor throw
    // EDataLineFormatting instead of building a core with fewer points.
    lines.insert(7, "0.001, 1.9,  0, 8712854");
    EXPECT_THROW(TECMCore core(lines), EDataLineFormatting);
}

TEST(Core, CopiesAreIndependent)
{
    QStringList lines = sampleCoreLines();
    TECMCore copy(lines);
    {
        QStringList other = coreLines("other", "5", {});
        const TECMCore core(other);
        // After the assignment the source core and its lines go out of scope; the copy still
        // reports the source's name and the eight summary lines of a core with no points.
        copy = core;
    }
    QStringList summary;
    copy.AddSummaryLines(summary, true, u'.');
    EXPECT_EQ(summary.front(), QStringLiteral("other"));
    EXPECT_EQ(summary.size(), 8);
}

} // namespace

namespace {

// Everything a reader of the core can see, as text, to compare two cores.
QStringList CoreImage(const std::optional<TECMCore>& core)
{
    // A missing core becomes "no core", so a failed read on one side and a core on the other show
    // up as differing text.
    if (!core)
        return {"no core"};
    QStringList image{core->GetName(),
                      core->GetSerial(),
                      core->GetTimestampText(),
                      core->GetBatteryText(u'.'),
                      core->GetTemperatureText(true, u'.'),
                      core->GetOutputText(u'.'),
                      QuickLookSummary(core->GetQuickLook(), true, u'.')};
    // The CSV lines are appended after the single values, so point data is compared too.
    core->AddCsvLines(image, true);
    return image;
}

// Taken by value because the constructor removes lines from the list it reads.
std::optional<TECMCore> ReadAtOnce(QStringList lines)
{
    try {
        return TECMCore(lines);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

// A core read line by line as a download brings it is the core read at once,
// and a core that cannot be read at once is not read line by line either.
TEST(Core, ReadLineByLineIsReadAtOnce)
{
    const QStringList sample = sampleCoreLines();
    const QStringList headers = sample.mid(0, 6);
    const QList<std::pair<const char*, QStringList>> cases{
        {"sample", sample},
        {"headers only", headers},
        {"empty lines before the headers", QStringList{"", ""} + sample},
        {"an empty line among the points", sample.mid(0, 7) + QStringList{""} + sample.mid(7)},
        {"an empty line among the headers", sample.mid(0, 3) + QStringList{""} + sample.mid(3)},
        {"a point that is no point", sample + QStringList{"0.003, abc,  0, 1, 2"}},
        {"a point line cut short", sample + QStringList{"0.003, 1.9"}},
        {"a header without its raw count",
         sample.mid(0, 3) + QStringList{"Battery (V).....: 5.9"} + sample.mid(4)},
        {"an unreadable date",
         sample.mid(0, 2) + QStringList{"Date............: soon"} + sample.mid(3)},
        {"five lines", sample.mid(0, 5)},
        {"nothing", QStringList{}},
        {"empty lines only", QStringList{"", ""}},
    };
    // One reader serves every case in turn; Finish must leave it ready for the next core without
    // any reset.
    TECMCoreReader reader;
    for (const auto& [name, lines] : cases) {
        for (const QString& line : lines)
            reader.AddLine(line);
        // The same reader goes on with the next core.
        EXPECT_EQ(CoreImage(reader.Finish()), CoreImage(ReadAtOnce(lines))) << name;
    }
    // Both kinds are among the cases.
    EXPECT_TRUE(ReadAtOnce(sample).has_value());
    EXPECT_FALSE(ReadAtOnce(sample + QStringList{"0.003, 1.9"}).has_value());
}

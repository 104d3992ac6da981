/*
 * Tests for parsing one five-field text line into TECMDataLine, for the exception types it shares
 * with the model, for FormatFixed and PadRight, and for how TECMPoint turns a parsed line into
 * display and CSV text. A TECMDataLine is built straight from a QString and either exposes its
 * fields through getters or throws EDataLineFormatting. TECMPoint is built from such a line, so
 * every point test passes through the parser first. The case tables hold the exact expected texts,
 * so a change in rounding, padding or error wording shows up as one failing row.
 */
#include "model/ECMDataLine.h"
#include "model/ECMPoint.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Five comma-separated fields: a floating position, a floating current, then three integers; the
// run of blanks after a comma shows that leading spaces are accepted.
const QString kSample = QStringLiteral("0.000, 1.9,  0, 8713925, 3");

TEST(DataLine, ReadsTheSampleLine)
{
    const TECMDataLine line(kSample);
    // Exact comparisons hold because each value is read straight from its decimal text with no
    // arithmetic applied.
    EXPECT_EQ(line.GetPosition(), 0.0);
    EXPECT_EQ(line.GetCurrent(), 1.9);
    EXPECT_EQ(line.GetThirdValue(), 0);
    EXPECT_EQ(line.GetCurrentCount(), 8713925);
    EXPECT_EQ(line.GetPositionCount(), 3);
    // The raw text is kept unchanged so it can be shown or reported as it was read.
    EXPECT_EQ(line.GetLineText(), kSample);
}

TEST(DataLine, AcceptsBlanksBeforeNumbersAndAfterDecimals)
{
    // A blank before a comma is accepted, and the third field is not checked: 'x' there yields 0
    // without throwing, unlike the same text in any other field.
    const TECMDataLine line(QStringLiteral("0.000 , 1.9,  x, 8713925, 3"));
    EXPECT_EQ(line.GetCurrentCount(), 8713925);
    EXPECT_EQ(line.GetThirdValue(), 0) << "a bad third value is ignored";
    // Signs and exponents in either case are read, so -1.5e2 gives -150.
    EXPECT_EQ(TECMDataLine(QStringLiteral("-1.5e2,+2E-1,7,-4,+5")).GetPosition(), -150.0);
}

TEST(DataLine, RejectsMalformedLinesWithTheirMessage)
{
    // Two kinds of message: a wrong field count repeats the whole line after 'Bad Line: ', while a
    // field that fails to convert is quoted with its blanks and named by column group. The
    // position and position count report 'Positioning Values', and the current and current count
    // report 'Current Values'. A trailing blank after an integer, an int32 overflow, a double
    // overflow such as 1e999 and a leading tab all fail. Semicolons are not separators, so the
    // line counts as one field.
    const struct
    {
        QString line;
        QString message;
    } cases[] = {
        {"0.000, 1.9,  0, 8713925", "Bad Line: 0.000, 1.9,  0, 8713925"},
        {kSample + ",", "Bad Line: " + kSample + ","},
        {"", "Bad Line: "},
        {",,,,,", "Bad Line: ,,,,,"},
        {kSample + " ", "Bad Line: ' 3 ' is not a valid integer value - Positioning Values"},
        {"0.000, x,  0, 8713925, 3",
         "Bad Line: ' x' is not a valid floating point value - Current Values"},
        {"0.000, 1.9,  0, 87139.25, 3",
         "Bad Line: ' 87139.25' is not a valid integer value - Current Values"},
        {"a, b,  0, 8713925, 3",
         "Bad Line: 'a' is not a valid floating point value - Positioning Values"},
        {"0.000; 1.9; 0; 8713925; 3", "Bad Line: 0.000; 1.9; 0; 8713925; 3"},
        {"0.000, 1.9,  0, 2147483648, 3",
         "Bad Line: ' 2147483648' is not a valid integer value - Current Values"},
        {"1e999, 1.9,  0, 8713925, 3",
         "Bad Line: '1e999' is not a valid floating point value - Positioning Values"},
        {"0.000,\t1.9,  0, 8713925, 3",
         "Bad Line: '\t1.9' is not a valid floating point value - Current Values"},
    };
    // Each row must throw; reaching ADD_FAILURE means the line was accepted, and an exception of
    // any other type escapes and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        try {
            TECMDataLine line(c.line);
            ADD_FAILURE() << "accepted";
        } catch (const EDataLineFormatting& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// ENotEnoughCoreHeaders prefixes its text with 'Missing Core Information: ', and the same text
// comes back through the base and through what(). A plain EECMException keeps its text unchanged.
TEST(DataLine, ExceptionsShareTheModelBase)
{
    const ENotEnoughCoreHeaders headers(QStringLiteral("3 Headers"));
    const EECMException& base = headers;
    EXPECT_EQ(base.Message(), QStringLiteral("Missing Core Information: 3 Headers"));
    EXPECT_STREQ(headers.what(), "Missing Core Information: 3 Headers");
    EXPECT_EQ(EECMException(QStringLiteral("as is")).Message(), QStringLiteral("as is"));
}

// FormatFixed keeps at most seven significant digits and then pads to the requested decimals. For
// example, 12345.6789 has five integer digits, so two decimals survive (12345.68) and a zero fills
// the third. Once the integer part needs eight digits, as 99999999.0 does, the result switches to
// a seven-digit mantissa with an E exponent. Negative values that round to zero lose their sign,
// -2.25 rounds away from zero to -2.3, and infinities and NaN become INF, -INF and NAN.
TEST(FormatFixed, RoundsToSevenSignificantDigits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0, 3, "0.000"},
        {1.9, 3, "1.900"},
        {0.00328084, 3, "0.003"},
        {12345.6789, 3, "12345.680"},
        {1234567.89, 1, "1234568.0"},
        {9999999.4, 1, "9999999.0"},
        {99999999.0, 1, "1.000000E+08"},
        {-123456789.0, 3, "-1.234568E+08"},
        {-2.25, 1, "-2.3"},
        {-0.0001, 3, "0.000"},
        {0.0006, 3, "0.001"},
        {5.9, 1, "5.9"},
        {53.78, 1, "53.8"},
        {72.5, 1, "72.5"},
        {0.99999996, 3, "1.000"},
        {1e-300, 3, "0.000"},
        {inf, 3, "INF"},
        {-inf, 3, "-INF"},
        {std::nan(""), 3, "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFixed(c.value, c.decimals, u'.'), QLatin1String(c.text));
    }
    // The third argument only sets the decimal mark; no grouping separator is inserted.
    EXPECT_EQ(FormatFixed(12345.6789, 3, u','), QStringLiteral("12345,680"));
}

// Text already as long as the width or longer comes back whole, which is why wide values run into
// the next column in the display rows below.
TEST(PadRight, PadsButNeverCuts)
{
    EXPECT_EQ(PadRight(QStringLiteral("1.900"), 7), QStringLiteral("1.900  "));
    EXPECT_EQ(PadRight(QStringLiteral("100.000"), 7), QStringLiteral("100.000"));
    EXPECT_EQ(PadRight(QStringLiteral("1000.000"), 7), QStringLiteral("1000.000"));
    EXPECT_EQ(PadRight(QString(), 3), QStringLiteral("   "));
}

TEST(Point, MakesDisplayAndCsvTexts)
{
    // Display rows are two padded seven-wide columns with no separator, and CSV rows join the same
    // numbers with a comma. In imperial mode positions are converted to feet (0.001 becomes
    // 0.00328, shown as 0.003; 0.002 becomes 0.00656, shown as 0.007) while the current is
    // unchanged. -9999 and -9999.000004 show as '-', but -9998.9 is an ordinary reading.
    const struct
    {
        const char* line;
        bool metric;
        const char* display;
        const char* csv;
    } cases[] = {
        {"0.000, 1.9,  0, 8713925, 3", true, "0.000  1.900  ", "0.000,1.900"},
        {"0.000, 1.9,  0, 8713925, 3", false, "0.000  1.900  ", "0.000,1.900"},
        {"0.001, 1.9,  0, 8712854, 5", false, "0.003  1.900  ", "0.003,1.900"},
        {"0.002, 1.9,  0, 8708877, 12", false, "0.007  1.900  ", "0.007,1.900"},
        {"-9999, 1.9,  0, 1, 1", true, "-      1.900  ", "-,1.900"},
        {"-9999.000004, -9999,  0, 1, 1", false, "-      -      ", "-,-"},
        {"-9998.9, 1.9,  0, 1, 1", true, "-9998.9001.900  ", "-9998.900,1.900"},
        {"100, 1.9,  0, 1, 1", true, "100.0001.900  ", "100.000,1.900"},
        {"0.5, 12345.6789,  0, 1, 1", true, "0.500  12345.680", "0.500,12345.680"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TECMPoint point{TECMDataLine(QLatin1String(c.line))};
        EXPECT_EQ(point.GetDisplayRow(c.metric, u'.'), QLatin1String(c.display));
        EXPECT_EQ(point.GetCsvRow(c.metric), QLatin1String(c.csv));
    }
    // The header names the unit chosen by the flag; the current column is in uA either way.
    EXPECT_EQ(TECMPoint::GetCsvHeader(true), QStringLiteral("Position(m),Current(uA)"));
    EXPECT_EQ(TECMPoint::GetCsvHeader(false), QStringLiteral("Position(ft),Current(uA)"));
}

TEST(Point, KeepsTheRawValues)
{
    // Building a point does not drop the integer fields or the line text.
    const TECMPoint point{TECMDataLine(QStringLiteral("0.001, 1.9,  7, 8712854, 5"))};
    EXPECT_EQ(point.GetThirdValue(), 7);
    EXPECT_EQ(point.GetCurrentCount(), 8712854);
    EXPECT_EQ(point.GetPositionCount(), 5);
    EXPECT_EQ(point.GetLineText(), QStringLiteral("0.001, 1.9,  7, 8712854, 5"));
}

} // namespace

/*
 * Tests how TLogFileLine turns its fields into one text line through ToText, which takes a date
 * separator and a time separator. There are three kinds of line: a level line with a source, a
 * line number and a level; a trace line with a function name; and a plain line with text only. The
 * helpers overwrite the time each constructor stamps, so the expected strings stay fixed. Each
 * formatted line ends in "\r\n". A level or trace line's head is padded so its tag or text starts
 * at index 45.
 */
#include "log/LogFileLine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

// 23 January 2019, 10:15:42; the tests run with TZ=UTC.
TLogFileLine::TTimestamp ExampleTime()
{
    // Rendered as year/month/day with two-digit year, so this time gives "19/01/23 10:15:42".
    return sys_days{year{2019} / January / 23} + hours{10} + minutes{15} + seconds{42};
}

// The constructor stamps the current time, so Timestamp and Milliseconds are replaced to make the
// head predictable; the default 123 renders as ".123#".
TLogFileLine LevelLine(const QString& text, const QString& source, int lineNumber, TLogLevel level,
                       int milliseconds = 123)
{
    TLogFileLine line(text, source, lineNumber, level);
    line.Timestamp = ExampleTime();
    line.Milliseconds = milliseconds;
    return line;
}

// The two-argument constructor makes a trace line, which has no line number or level; the default
// 5 renders as ".005#".
TLogFileLine TraceLine(const QString& text, const QString& function, int milliseconds = 5)
{
    TLogFileLine line(text, function);
    line.Timestamp = ExampleTime();
    line.Milliseconds = milliseconds;
    return line;
}

// Passing the separators explicitly keeps the result independent of the user's locale; only
// UsesUserSeparators calls the no-argument form.
QString Render(const TLogFileLine& line)
{
    return line.ToText(u'/', u':');
}

TEST(LogFileLineFormat, ExampleLines)
{
    // A plain line, built from text alone, gets no timestamp head at all, unlike the level and
    // trace lines above it.
    EXPECT_EQ(Render(LevelLine("****** PROGRAM STARTING ******", "fMain", 26, llInfo)),
              "19/01/23 10:15:42.123#(00026)fMain           :Info:****** PROGRAM STARTING "
              "******\r\n");
    EXPECT_EQ(Render(TraceLine(":SND>>:H", "TSerialPort::bTxChar")),
              "19/01/23 10:15:42.005#SerialPort::bTxChar    :SND>>:H\r\n");
    EXPECT_EQ(Render(TLogFileLine("Collecting New Data")), "Collecting New Data\r\n");
}

TEST(LogFileLineFormat, LineNumbers)
{
    const struct
    {
        int number;
        const char* head;
    } cases[] = {
        {5, "(00005)"},     {42, "(00042)"},      {999, "(00999)"}, {1234, "(01234)"},
        {12345, "(12345)"}, {123456, "(123456)"}, {0, "(00000)"},   {-5, "(-00005)"},
    };
    for (const auto& c : cases) {
        const QString text = Render(LevelLine("x", "fMain", c.number, llError));
        // The timestamp "19/01/23 10:15:42.123#" is 8+1+8+4+1 = 22 characters, so the bracketed
        // number starts at index 22. Numbers are zero-padded to five digits; -5 keeps its sign
        // before the padding, giving "(-00005)".
        EXPECT_EQ(text.mid(22, qstrlen(c.head)), QString(c.head)) << c.number;
        EXPECT_TRUE(text.endsWith(":Erro:x\r\n")) << c.number;
    }
}

// The head is padded with blanks to 45 characters, so the tag starts in column 46.
TEST(LogFileLineFormat, SourceNamesAndPadding)
{
    // Directories are dropped for both '/' and '\\', and "ui/fMain.cpp" loses its ".cpp" too,
    // leaving "fMain".
    const struct
    {
        const char* source;
        int number;
        const char* expected;
    } cases[] = {
        {"fMain", 26, "19/01/23 10:15:42.123#(00026)fMain           :Info:t\r\n"},
        {"ui/fMain.cpp", 26, "19/01/23 10:15:42.123#(00026)fMain           :Info:t\r\n"},
        {"C:\\src\\ui\\fMain.cpp", 26, "19/01/23 10:15:42.123#(00026)fMain           :Info:t\r\n"},
        {"", 7, "19/01/23 10:15:42.123#(00007)                :Info:t\r\n"},
        // Cut to 13 characters: with five digits the head is 42 characters.
        {"ECMCommunicatorUnit", 12345, "19/01/23 10:15:42.123#(12345)ECMCommunicat   :Info:t\r\n"},
        {"ECMCommunicatorUnit.cpp", 26, "19/01/23 10:15:42.123#(00026)ECMCommunicat   :Info:t\r\n"},
        // 44 and 45 characters: one blank, then none.
        {"ECMCommunicat", 1234567, "19/01/23 10:15:42.123#(1234567)ECMCommunicat :Info:t\r\n"},
        {"ECMCommunicat", 12345678, "19/01/23 10:15:42.123#(12345678)ECMCommunicat:Info:t\r\n"},
        // A head longer than 45 characters gets no blanks at all.
        {"ECMCommunicat", 123456789, "19/01/23 10:15:42.123#(123456789)ECMCommunicat:Info:t\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Render(LevelLine("t", c.source, c.number, llInfo)), QString(c.expected))
            << c.source;
}

TEST(LogFileLineFormat, TraceSources)
{
    // A trace head has no line number, only the cut function name, e.g. "TSerialPort::iRxNumChars"
    // loses its "T", and the remaining 23 bytes are cut to "SerialPort::iRxNumCh". A one-byte or
    // empty name leaves only blanks.
    const struct
    {
        const char* function;
        const char* expected;
    } cases[] = {
        {"TSerialPort::bTxChar", "19/01/23 10:15:42.005#SerialPort::bTxChar    :SND>>:H\r\n"},
        // From the second byte, at most 20 bytes: the head is then 42 characters.
        {"TSerialPort::iRxNumChars", "19/01/23 10:15:42.005#SerialPort::iRxNumCh   :SND>>:H\r\n"},
        {"T", "19/01/23 10:15:42.005#                       :SND>>:H\r\n"},
        {"", "19/01/23 10:15:42.005#                       :SND>>:H\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Render(TraceLine(":SND>>:H", c.function)), QString(c.expected)) << c.function;
}

TEST(LogFileLineFormat, LevelTags)
{
    const struct
    {
        // The level is stored as an int so that values outside the named levels, 8 and 0xFFFF, can
        // be cast in; they render as a lone ":".
        int level;
        const char* tag;
    } cases[] = {
        {llError, ":Erro:"},   {llWarning, ":Warn:"}, {llInfo, ":Info:"},
        {llVerbose, ":Verb:"}, {llDebug, ":Debu:"},   {llAll, ":All!:"},
        {llNoLevel, ""},       {llNoLine, ""},        {8, ":"},
        {0xFFFF, ":"},
    };
    for (const auto& c : cases) {
        const QString text = Render(LevelLine("msg", "fMain", 1, static_cast<TLogLevel>(c.level)));
        EXPECT_EQ(text.mid(45), QString(c.tag) + "msg\r\n") << c.level;
    }
}

TEST(LogFileLineFormat, Milliseconds)
{
    const struct
    {
        int milliseconds;
        const char* digits;
    } cases[] = {{0, ".000#"}, {7, ".007#"}, {42, ".042#"}, {999, ".999#"}};
    for (const auto& c : cases) {
        // Index 17 is the dot before the milliseconds, so mid(17, 5) covers ".ddd#"; both line
        // kinds pad to three digits.
        EXPECT_EQ(Render(LevelLine("x", "fMain", 1, llInfo, c.milliseconds)).mid(17, 5),
                  QString(c.digits));
        EXPECT_EQ(Render(TraceLine("x", "TFoo::Bar", c.milliseconds)).mid(17, 5),
                  QString(c.digits));
    }
}

// Bytes up to 0x20 go from both ends; inner line breaks stay.
TEST(LogFileLineFormat, Trimming)
{
    const struct
    {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  Opening port\t\r\n", "Opening port"},
        {"\x01\x1f line one\r\nline two \x7f\n", "line one\r\nline two \x7f"},
        {" \t\r\n\x01", ""},
        {"no trimming", "no trimming"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Render(TLogFileLine(c.text)), QString(c.trimmed) + "\r\n") << c.text;
        EXPECT_EQ(Render(LevelLine(c.text, "fMain", 1, llInfo)).mid(45),
                  ":Info:" + QString(c.trimmed) + "\r\n")
            << c.text;
        // A trace line has no level tag, so its trimmed text starts right at index 45.
        EXPECT_EQ(Render(TraceLine(c.text, "TSerialPort::bTxChar")).mid(45),
                  QString(c.trimmed) + "\r\n")
            << c.text;
    }
}

TEST(LogFileLineFormat, Separators)
{
    const TLogFileLine line = LevelLine("x", "fMain", 1, llInfo);
    // The dot before the milliseconds does not follow the time separator: with ':' it is still
    // '.'.
    EXPECT_TRUE(line.ToText(u'.', u':').startsWith("19.01.23 10:15:42.123#"));
    EXPECT_TRUE(line.ToText(u'-', u'.').startsWith("19-01-23 10.15.42.123#"));
}

// Run again under a German locale, whose short date is "dd.MM.yy".
TEST(LogFileLineLocale, UsesUserSeparators)
{
    const QString expected = qEnvironmentVariable("LANG").startsWith("de_DE")
                                 ? "19.01.23 10:15:42.123#"
                                 : "19/01/23 10:15:42.123#";
    EXPECT_TRUE(LevelLine("x", "fMain", 1, llInfo).ToText().startsWith(expected));
}

TEST(LogFileLineKinds, StampsAndMarkers)
{
    const auto before = system_clock::now();
    const TLogFileLine level("a", "fMain", 3, llError);
    const TLogFileLine trace("b", "TSerialPort::bTxChar");
    const TLogFileLine plain("c");
    const TLogFileLine working;
    const auto after = system_clock::now();

    EXPECT_EQ(level.LineNumber, 3);
    EXPECT_EQ(level.Level, llError);
    EXPECT_EQ(trace.LineNumber, -2);
    EXPECT_EQ(trace.Level, llNoLevel);
    EXPECT_EQ(plain.LineNumber, -1);
    EXPECT_EQ(plain.Level, llNoLevel);
    EXPECT_TRUE(plain.Source.isEmpty());
    // A plain line is not stamped: its timestamp stays the zero time point and its milliseconds 0.
    EXPECT_EQ(plain.Timestamp, TLogFileLine::TTimestamp{});
    EXPECT_EQ(plain.Milliseconds, 0);
    EXPECT_EQ(working.Level, llNoLine);
    EXPECT_TRUE(working.Text.isEmpty() && working.Source.isEmpty());
    // Level, trace and default lines are all stamped with the current time, so each falls between
    // the two clock readings.
    for (const TLogFileLine* line : {&level, &trace, &working}) {
        EXPECT_GE(line->Timestamp, before);
        EXPECT_LE(line->Timestamp, after);
    }
    for (const TLogFileLine* line : {&level, &trace}) {
        EXPECT_GE(line->Milliseconds, 0);
        EXPECT_LT(line->Milliseconds, 1000);
    }
}

} // namespace

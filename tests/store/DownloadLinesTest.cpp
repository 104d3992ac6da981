/*
 * Checks the download line rules of TDownloadLineSplitter on a table of byte cases. Each case is
 * fed whole, one byte at a time and in 7-byte pieces, and must give the same lines, end kind,
 * taken count and end line each way. The same cases then go through the live download from a fake
 * unit and through ReadDownloadLines on a saved file, which must agree line for line. Further
 * tests check the BytesReceived and LineReceived hooks: nothing after the end line or after an
 * abort reaches the file, and the file read back is complete exactly when the live download was.
 */
#include "store/DownloadLines.h"
#include "FakeUnit.h"
#include "StoreTestSupport.h"
#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"
#include "model/QtPrinters.h"
#include "store/DownloadReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TEnd = TDownloadLineSplitter::TEnd;

QByteArray bytesOf(const char* text, qsizetype size)
{
    return QByteArray(text, size);
}

// One input and what the splitter must make of it: the lines passed to the sink, how it ended, how
// many bytes Feed reported as taken, and the end line's text when the input held one.
struct LineCase
{
    const char* name;
    QByteArray bytes;
    QStringList lines;
    TEnd end;
    qsizetype taken; // -1: all of them
    QString endLine = {};
};

// These bracket the line cap. 298 bytes plus LF, or 297 plus CR LF, still make a line. A 299th
// byte before the LF ends the splitter with LineTooLong, even when that byte is the CR.
const QByteArray x297(297, 'x');
const QByteArray x298(298, 'x');
const QByteArray x299(299, 'x');

// Taken falls short of the whole input only when the splitter ends. For EndLineWithBang it is
// "a\r\n" (3) plus "End of memory!\r\n" (16) = 19, so "b\r\n" is never taken. For
// LongLineAfterGoodOnes it is "ok\n" (3) plus 299 of the 400 y's. The end line itself never
// reaches the sink.
const LineCase kLineCases[] = {
    {"CrLfAndLfOnlyEnds", "a\r\nb\n", {"a", "b"}, TEnd::Open, -1},
    {"TrimsBlanksAndControls", " \t x  y \x01\x1f\r\n", {"x  y"}, TEnd::Open, -1},
    {"DropsEmptyAndBlankLines", "\r\n   \r\n\t\n\nz\n", {"z"}, TEnd::Open, -1},
    {"Latin1BytesAreText",
     "M\xF6rk \xB5"
     "A\xA0\xFF\r\n",
     {QString::fromLatin1("M\xF6rk \xB5"
                          "A\xA0\xFF")},
     TEnd::Open,
     -1},
    {"NulInsideKeepsTheLine",
     bytesOf("a\0b\r\nc\n", 7),
     {QString("a") + QChar(0) + "b", "c"},
     TEnd::Open,
     -1},
    {"NulAtTheEndsIsTrimmed", bytesOf("\0a\0\n", 4), {"a"}, TEnd::Open, -1},
    {"LoneCarriageReturnEndsNoLine", "a\rb\r\n", {"a\rb"}, TEnd::Open, -1},
    {"EndLineWithBang", "a\r\nEnd of memory!\r\nb\r\n", {"a"}, TEnd::EndLine, 19, "End of memory!"},
    {"EndLineWithPromptMidLine", "a\r\nb >\r\nc\r\n", {"a"}, TEnd::EndLine, 8, "b >"},
    {"PromptWithoutLineFeedIsNoLine", "a\r\n>", {"a"}, TEnd::Open, -1},
    {"LongestLineFits", x298 + "\n!\n", {QString::fromLatin1(x298)}, TEnd::EndLine, -1, "!"},
    {"LongestCrLfLineFits", x297 + "\r\n!\n", {QString::fromLatin1(x297)}, TEnd::EndLine, -1, "!"},
    {"LineOf299BytesEndsIt", x299 + "\nok\n!\n", {}, TEnd::LineTooLong, 299},
    {"CarriageReturnAs299thByteEndsIt", x298 + "\r\nok\n", {}, TEnd::LineTooLong, 299},
    {"LongLineAfterGoodOnes", "ok\n" + QByteArray(400, 'y'), {"ok"}, TEnd::LineTooLong, 3 + 299},
    {"UnfinishedTailIsNoLine", "a\nbc", {"a"}, TEnd::Open, -1},
};

// Lets gtest show a failing case by its name rather than by its raw bytes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

// Whole, one byte at a time (as a serial port may deliver) and in odd chunks.
const qsizetype kChunkSizes[] = {0, 1, 7};

class Splitter : public ::testing::TestWithParam<std::tuple<LineCase, qsizetype>>
{
};

TEST_P(Splitter, KeepsTheDownloadsLines)
{
    const auto& [c, chunk] = GetParam();
    TDownloadLineSplitter splitter;
    QStringList lines;
    const auto sink = [&lines](const QString& line) { lines.append(line); };
    qsizetype taken = 0;
    // A chunk size of 0 stands for the whole input in one Feed.
    const qsizetype step = chunk == 0 ? c.bytes.size() : chunk;
    // Feeding stops once Ended() is true, so taken sums only what the splitter accepted; that sum
    // must be the same for every chunk size.
    for (qsizetype at = 0; at < c.bytes.size() && !splitter.Ended(); at += step)
        taken += splitter.Feed(Piece(c.bytes, at, step), sink);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(splitter.End(), c.end);
    EXPECT_EQ(taken, c.taken < 0 ? c.bytes.size() : c.taken);
    EXPECT_EQ(splitter.EndLine(), c.endLine);
}

// Test names join the case name and chunk size, for example LongestLineFits_7.
INSTANTIATE_TEST_SUITE_P(Cases, Splitter,
                         ::testing::Combine(::testing::ValuesIn(kLineCases),
                                            ::testing::ValuesIn(kChunkSizes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The same bytes through the live download, from a fake unit, and read back
// from a file must give the same lines.
class AsTheLiveDownload : public ::testing::TestWithParam<LineCase>
{
protected:
    // The fake unit answers the "F" command with the bytes, and bDownloadMemory reads them over a
    // real TSerialPort; Finish comes only after the download has returned.
    QStringList LiveLines(const QByteArray& bytes)
    {
        TFakeUnit unit;
        unit.Expect("F").Answer(bytes);
        TSerialPort port(nullptr);
        EXPECT_TRUE(port.bOpen(unit.PortPath()));
        unit.Start();
        QStringList lines;
        TDownloadResult result;
        bDownloadMemory(port, lines, nullptr, result);
        unit.Finish();
        return lines;
    }

    // Writes the bytes to a file in the temporary folder, reads them back line by line, and
    // reports through complete whether the reader saw a complete download.
    QStringList FileLines(const QByteArray& bytes, bool& complete)
    {
        const QString path = m_dir.filePath("dump.ecmdump");
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        QStringList lines;
        complete = ReadDownloadLines(path, [&lines](const QString& line) {
                       lines.append(line);
                   }).Complete();
        return lines;
    }

    QTemporaryDir m_dir;
};

TEST_P(AsTheLiveDownload, SameLines)
{
    const LineCase& c = GetParam();
    // A download without its end line waits for the unit's silence; these
    // cases get an end line so that the comparison stays quick.
    const QByteArray bytes = c.end == TEnd::Open ? c.bytes + "\n!\r\n" : c.bytes;
    bool complete = false;
    const QStringList fromFile = FileLines(bytes, complete);
    EXPECT_EQ(fromFile, LiveLines(bytes));
    // Every ending but LineTooLong counts as complete in the file, including the Open cases that
    // were given an end line above.
    EXPECT_EQ(complete, c.end != TEnd::LineTooLong);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsTheLiveDownload, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The unit sends no end line and falls silent mid-line. Both paths must drop the unfinished "half
// a li", trim "  b  " to "b", and keep three lines; the file must read as incomplete.
TEST(AsTheLiveDownloadSilence, UnitFallingSilentKeepsTheSameLines)
{
    QTemporaryDir dir;
    const QByteArray bytes = "**\r\nName: a\r\n  b  \r\nhalf a li";
    TFakeUnit unit;
    unit.Expect("F").Answer(bytes);
    TSerialPort port(nullptr);
    ASSERT_TRUE(port.bOpen(unit.PortPath()));
    unit.Start();
    QStringList live;
    TDownloadResult result;
    bDownloadMemory(port, live, nullptr, result);
    unit.Finish();

    const QString path = dir.filePath("dump.ecmdump");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    QStringList fromFile;
    const TDownloadReadInfo info =
        ReadDownloadLines(path, [&fromFile](const QString& line) { fromFile.append(line); });
    EXPECT_EQ(fromFile, live);
    EXPECT_EQ(fromFile, QStringList({"**", "Name: a", "b"}));
    EXPECT_FALSE(info.Complete());
    EXPECT_EQ(info.lineCount, 3);
}

// What the live download hands to its file, read back, is complete exactly
// when the live download was, with the same lines; nothing after the end
// line reaches the file.
struct KeptCase
{
    const char* name;
    QByteArray sent;
    // What reached the BytesReceived hook, which is what a file would hold; sent is every byte the
    // fake unit sends.
    QByteArray kept;
    bool complete;
    QStringList lines;
};

void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.name;
}

class LiveAndReadBack : public ::testing::TestWithParam<KeptCase>
{
};

TEST_P(LiveAndReadBack, AgreeOnCompleteAndKeepNothingAfterTheEnd)
{
    const KeptCase& c = GetParam();
    TFakeUnit unit;
    unit.Expect("F").Answer(c.sent);
    TSerialPort port(nullptr);
    ASSERT_TRUE(port.bOpen(unit.PortPath()));
    unit.Start();
    QStringList live;
    TDownloadResult result;
    TDownloadHooks hooks;
    QByteArray file;
    hooks.BytesReceived = [&file](QByteArrayView bytes) { file.append(bytes); };
    const bool complete = bDownloadMemory(port, live, nullptr, result, hooks);
    unit.Finish();
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(live, c.lines);
    EXPECT_EQ(file, c.kept);
    // result.Bytes counts every byte sent, even bytes after the end line that never reached the
    // hook, as in PromptAfterTheEndLine.
    EXPECT_EQ(result.Bytes, c.sent.size());

    QTemporaryDir dir;
    const QString path = dir.filePath("dump.ecmdump");
    ASSERT_TRUE(WriteWholeFile(path, file));
    QStringList fromFile;
    const TDownloadReadInfo info =
        ReadDownloadLines(path, [&fromFile](const QString& line) { fromFile.append(line); });
    EXPECT_EQ(info.Complete(), complete);
    EXPECT_EQ(fromFile, live);
}

// Unlike the splitter alone, an end line or prompt with no line end after it makes both the live
// download and the file read back complete. Text cut off mid-line by silence makes neither
// complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveAndReadBack,
    ::testing::Values(
        KeptCase{"EndLineWithoutLineEnd",
                 "a\r\nb\r\nEnd of memory!",
                 "a\r\nb\r\nEnd of memory!",
                 true,
                 {"a", "b"}},
        KeptCase{"PromptWithoutLineEnd", "a\r\n>", "a\r\n>", true, {"a"}},
        KeptCase{
            "PromptAfterTheEndLine", "a\r\nEnd!\r\n>more\r\nb\r\n", "a\r\nEnd!\r\n", true, {"a"}},
        KeptCase{"SilentMidLine", "a\r\nhalf a li", "a\r\nhalf a li", false, {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

// After a stop, what the unit goes on sending reaches neither the list nor
// the file, and the file reads back as incomplete.
TEST(StoppedDownload, KeepsNothingSentAfterTheStop)
{
    QByteArray dump;
    for (int i = 1; i <= 60; ++i)
        dump += "line " + QByteArray::number(i) + "\r\n";
    dump += "End!\r\n";
    TFakeUnit unit;
    unit.Expect("F").Answer(dump);
    TSerialPort port(nullptr);
    ASSERT_TRUE(port.bOpen(unit.PortPath()));
    unit.Start();
    QStringList live;
    TDownloadResult result;
    TDownloadHooks hooks;
    QByteArray file;
    hooks.BytesReceived = [&file](QByteArrayView bytes) { file.append(bytes); };
    hooks.LineReceived = [&port](const QString& line) {
        if (line == "line 2")
            port.vAbort();
    };
    EXPECT_FALSE(bDownloadMemory(port, live, nullptr, result, hooks));
    port.vClearAbort();
    unit.Finish();
    // The result records the abort as its end, and bDownloadMemory returned false for it.
    EXPECT_EQ(result.End, deAborted);
    EXPECT_EQ(live, QStringList({"line 1", "line 2"}));
    EXPECT_EQ(file, QByteArray("line 1\r\nline 2\r\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath("dump.ecmdump");
    ASSERT_TRUE(WriteWholeFile(path, file));
    QStringList fromFile;
    const TDownloadReadInfo info =
        ReadDownloadLines(path, [&fromFile](const QString& line) { fromFile.append(line); });
    EXPECT_FALSE(info.Complete());
    EXPECT_EQ(fromFile, live);
}

} // namespace

/*
 * Checks reading and writing of the depth log CSV and reading it from disk under size and
 * file-type limits. It also checks merging a parsed log into an existing one, and name rules that
 * give a core's top depth from the number in its name. Parsing and export are tested as a round
 * trip: what ParseDepthLogCsv reads, DepthLogCsvText writes back, so that a second parse gives the
 * same entries and a second export the same bytes. Errors must come as an Exception carrying the
 * exact message, naming the line. The entry helper builds log entries with defaults for the fields
 * a test leaves alone.
 */
#include "GeneratedSeason.h"
#include "model/QtPrinters.h"
#include "record/DepthLogCsv.h"
#include "record/NameRule.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Takes the arguments in the order the tests use most and puts them into the entry's own field
// order, where direction comes before length. The defaults are Down, no length, no trims and no
// note.
TDepthLogEntry entry(const QString& name, double top, std::optional<double> length = std::nullopt,
                     TWandDirection direction = TWandDirection::Down, double trimTop = 0,
                     double trimBottom = 0, const QString& note = QString())
{
    return {name, top, direction, length, trimTop, trimBottom, note};
}

TEST(DepthLogCsv, ImportExportImportIsUnchanged)
{
    const char* const texts[] = {
        // A drilling log with a header, comments, quoted names, no bottom for some.
        "name,top_depth_m,bottom_depth_m\n"
        "# bag 1 to 3\n"
        "B001,0,0.55\n"
        "B002,0.55,1.1\n"
        "\"B003, spare\",1.1,\n"
        "\"He said \"\"ok\"\"\",10.1,11.2\n"
        "\n"
        "late,3000.123456789,3001.000000001\n",
        // No header, CR LF, a BOM, sums that do not come out even in binary.
        "\xEF\xBB\xBF"
        "a,0.1,0.30000000000000004\r\n"
        "b,0.3,0.7\r\n"
        "c,1e2,101.5\r\n"
        " d ,  7.25 , 8.5 \r\n",
    };
    // Each text must export to bytes that parse back to the same entries and export again
    // unchanged, with CR LF line ends even where the input used LF.
    for (const char* text : texts) {
        const TDepthLog first = ParseDepthLogCsv(QString::fromUtf8(text));
        ASSERT_FALSE(first.empty());
        const QByteArray exported = DepthLogCsvText(first);
        const TDepthLog second = ParseDepthLogCsv(QString::fromUtf8(exported));
        EXPECT_EQ(second, first) << exported.toStdString();
        EXPECT_EQ(DepthLogCsvText(second), exported);
        EXPECT_TRUE(exported.endsWith("\r\n"));
    }
}

TEST(DepthLogCsv, ReadsTheColumnsAsDrillingLogsKeepThem)
{
    // Length is bottom minus top: 13.05 - 12.5 gives 0.55 only to within rounding, hence the
    // tolerance; a row with no bottom leaves Length empty.
    const TDepthLog log = ParseDepthLogCsv("name,top_depth_m,bottom_depth_m\n"
                                           "B001,12.5,13.05\n"
                                           "\"B,2\",13.05\n");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].CoreName, "B001");
    EXPECT_DOUBLE_EQ(log[0].TopDepth, 12.5);
    ASSERT_TRUE(log[0].Length);
    EXPECT_NEAR(*log[0].Length, 0.55, 1e-12);
    EXPECT_EQ(log[0].Direction, TWandDirection::Down);
    EXPECT_EQ(log[1].CoreName, "B,2");
    EXPECT_FALSE(log[1].Length);
    // Export always writes the header and gives the bottom as top plus length, bringing back 13.05
    // exactly; the name with a comma keeps its quotes.
    EXPECT_EQ(DepthLogCsvText(log), QByteArray("name,top_depth_m,bottom_depth_m\r\n"
                                               "B001,12.5,13.05\r\n"
                                               "\"B,2\",13.05\r\n"));
}

// Old Mac programs end lines with CR alone; a quoted name may hold ";".
TEST(DepthLogCsv, ReadsLinesEndedByCarriageReturnsAlone)
{
    const TDepthLog log = ParseDepthLogCsv("name,top_depth_m\rB001,12.5\r\"B;2\",13.05\r");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].CoreName, "B001");
    EXPECT_DOUBLE_EQ(log[1].TopDepth, 13.05);
    EXPECT_EQ(log[1].CoreName, "B;2");
}

TEST(DepthLogCsv, RefusesWhatItCannotReadNamingTheLine)
{
    // Each text is paired with its full message; line numbers count from the text's first line,
    // header included.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"a,1\nb\n", "Depth log line 2: no top depth for \"b\""},
        {"a,1\n,2\n", "Depth log line 2: no core name"},
        {"a,1\nb,x1\n", "Depth log line 2: \"x1\" is not a depth in metres (at most 100000 m)"},
        // Depths typed wrong on the first line are no header.
        {"a,nan,10.35\n", "Depth log line 1: \"nan\" is not a depth in metres (at most 100000 m)"},
        {"a,-inf\n", "Depth log line 1: \"-inf\" is not a depth in metres (at most 100000 m)"},
        {"a,1e300,1e300\n",
         "Depth log line 1: \"1e300\" is not a depth in metres (at most 100000 m)"},
        {"a,1,0.5\n", "Depth log line 1: the bottom depth 0.5 m lies above the top depth 1 m"},
        {"a,1\na,2\n", "Depth log line 2: \"a\" is in the log twice"},
        {"a,1,2,3\n", "Depth log line 1: more than name, top depth and bottom depth"},
        {"a,1\n\"b,2\n", "Depth log line 2: a quote is not closed"},
        {"a,1\nb,1,2e999\n", "Depth log line 2: \"2e999\" is not a depth in metres"},
        // Semicolons between the columns, with or without a header.
        {"B-0;1,5\n", "Depth log line 1: the columns are separated by \";\": a depth log has "
                      "\",\" between its columns and \".\" as its decimal point"},
        {"name;top\nB-0;1,5\n", "Depth log line 2: the columns are separated by \";\": a depth "
                                 "log has \",\" between its columns and \".\" as its decimal point"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseDepthLogCsv(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const Exception& error) {
            // Compared in full, so any change of wording breaks this test.
            EXPECT_EQ(error.Message(), QString::fromUtf8(message));
        }
    }
}

TEST(DepthLogCsv, TheGeneratedSeasonsLogRoundTripsThroughAFile)
{
    const TDepthLog log = GenerateSeason().Log();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("log.csv");
    // The file holds exactly the bytes DepthLogCsvText produces.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(DepthLogCsvText(log));
    file.close();
    const TDepthLog back = ReadDepthLogCsv(path);
    ASSERT_EQ(back.size(), log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(back[i].CoreName, log[i].CoreName);
        EXPECT_EQ(back[i].TopDepth, log[i].TopDepth);
        // A length typed in may have no bottom depth that gives it to the
        // last bit; from then on the file's own values round-trip exactly.
        EXPECT_EQ(back[i].Length.has_value(), log[i].Length.has_value());
        if (log[i].Length) {
            EXPECT_NEAR(*back[i].Length, *log[i].Length, 1e-12);
        }
    }
    // After one trip through the file the values are the file's own, so a further parse and export
    // give them back exactly.
    EXPECT_EQ(ParseDepthLogCsv(QString::fromUtf8(DepthLogCsvText(back))), back);
    // A missing file raises an Exception rather than giving an empty log.
    EXPECT_THROW(ReadDepthLogCsv(folder.filePath("missing.csv")), Exception);
}

// A pipe, a device, a folder or an outsized file in the log's place is
// refused at once: none of them hangs the reader or fills the memory.
TEST(DepthLogCsv, ReadsOnlyAPlainFileOfALogsSize)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath("pipe.csv");
    // mkfifo makes a POSIX named pipe, and opening one for reading blocks until a writer opens it.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString large = folder.filePath("large.csv");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write("name,top_depth_m\nB1,1\n") > 0);
        // Resized to one byte over MaxDepthLogBytes, so it can be refused by size alone.
        ASSERT_TRUE(file.resize(MaxDepthLogBytes + 1));
    }
    const struct
    {
        QString path;
        const char* reason;
    } refused[] = {
        {pipe, "it is not a file"},
        {QStringLiteral("/dev/zero"), "it is not a file"},
        {folder.path(), "it is a folder"},
        {large, "it is larger than 16 MB"},
        {folder.filePath("missing.csv"), "No such file"},
    };
    for (const auto& [path, reason] : refused) {
        try {
            ReadDepthLogCsv(path);
            ADD_FAILURE() << qPrintable(path) << " was read";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().startsWith("Cannot read the depth log \"" + path + "\""))
                << qPrintable(error.Message());
            EXPECT_TRUE(error.Message().contains(QLatin1String(reason)))
                << qPrintable(error.Message());
        }
    }
    // A log just under the limit is read as before.
    const QString fits = folder.filePath("fits.csv");
    {
        QFile file(fits);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "name,top_depth_m\nB1,1\n";
        // The header and the B1 line take 22 bytes and "B2,2\n#" takes 6, so the newlines between
        // fill the text to exactly MaxDepthLogBytes; the final "#" begins a comment line with no
        // line end.
        text += QByteArray(MaxDepthLogBytes - text.size() - 6, '\n') + "B2,2\n#";
        ASSERT_EQ(text.size(), MaxDepthLogBytes);
        ASSERT_EQ(file.write(text), text.size());
    }
    const TDepthLog log = ReadDepthLogCsv(fits);
    // The blank lines and the unended comment add no entries, leaving B1 and B2.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].CoreName, QStringLiteral("B2"));
}

TEST(DepthLogCsv, MergeKeepsWhatTheCsvDoesNotHold)
{
    TDepthLog log{entry("A", 1, 0.5, TWandDirection::Up, 3, 4, "cracked"), entry("B", 2)};
    // Merging sets A's top to 10 and its length to 11 - 10 = 1.0 but keeps its direction, trims
    // and note. B, absent from the CSV, stays as it was, and C is added after the existing
    // entries.
    MergeDepthLog(log, ParseDepthLogCsv("A,10,11\nC,12\n"));
    const TDepthLog expected{entry("A", 10, 1.0, TWandDirection::Up, 3, 4, "cracked"),
                             entry("B", 2), entry("C", 12)};
    EXPECT_EQ(log, expected);
}

TEST(NameRule, FillsExactlyTheNamesItMatches)
{
    const QStringList names{"S-0001", "s-12", "S-12a", "X-3", "S-", "S-007-2", "S-40", "TEST"};
    TDepthLog log{entry("S-40", 0, 0.5, TWandDirection::Up, 3, 4, "kept"), entry("X-3", 7)};
    // Sections of 0.55 m from an offset of 100 m: top = number * 0.55 + 100.
    const TNameRule rule{"S-#", 0.55, 100};
    const QStringList filled = ApplyNameRule(log, names, rule);
    // Matching ignores case and leading zeros, but the whole name must fit, so "S-12a", "S-" and
    // "S-007-2" are not filled. The list returned holds the names that got a depth, in the order
    // given.
    EXPECT_EQ(filled, (QStringList{"S-0001", "s-12", "S-40"}));
    // Only the top of the existing S-40 entry changes; new entries follow the log's own, in the
    // order of names.
    const TDepthLog expected{entry("S-40", 40 * 0.55 + 100, 0.5, TWandDirection::Up, 3, 4, "kept"),
                             entry("X-3", 7), entry("S-0001", 1 * 0.55 + 100),
                             entry("s-12", 12 * 0.55 + 100)};
    EXPECT_EQ(log, expected);
}

TEST(NameRule, PatternsTable)
{
    // "*" takes any text and "#" a number. So "*#" on "S-007-2" reads the last number, 2, and text
    // after the number fails unless a "*" follows. Each expected top is number * 2.0 + 0.5; "B12
    // top", for example, gives 24.5.
    const std::vector<std::tuple<QString, QString, std::optional<double>>> cases{
        {"*#", "Core 5", 5.0},    {"*#", "S-007-2", 2.0},       {"*#", "S-12a", std::nullopt},
        {"*#", "12", 12.0},       {"#", "0012", 12.0},          {"#", "12b", std::nullopt},
        {"B#*", "B12 top", 12.0}, {"B#*", "b12", 12.0},         {"B#*", "AB12", std::nullopt},
        {"N.#", "N.4", 4.0},      {"N.#", "NX4", std::nullopt}, {"(#)", "(3)", 3.0},
    };
    for (const auto& [pattern, name, number] : cases) {
        const TNameRule rule{pattern, 2.0, 0.5};
        const std::optional<double> top = NameRuleTopDepth(rule, name);
        EXPECT_EQ(top, number ? std::optional(*number * 2.0 + 0.5) : std::nullopt)
            << pattern.toStdString() << " " << name.toStdString();
    }
    TDepthLog log;
    // A pattern with no "#", or with two, is refused.
    EXPECT_THROW(ApplyNameRule(log, {"A1"}, TNameRule{"A", 1, 0}), Exception);
    EXPECT_THROW(ApplyNameRule(log, {"A1"}, TNameRule{"#-#", 1, 0}), Exception);
    // Sections of no length would put every core at the offset.
    for (const double section : {0.0, -1.0, std::nan("")})
        EXPECT_THROW(ApplyNameRule(log, {"A1"}, TNameRule{"A#", section, 0}), Exception);
    // Refused rules leave the log untouched.
    EXPECT_TRUE(log.empty());
}

} // namespace

/*
 * Checks the text of the record and peaks CSV files, and how those texts are written to disk, all
 * from one generated season. The fixture generates the default season, turns it into measurements,
 * builds the borehole record from them and the season's log, finds its peaks, and bundles pointers
 * to all three with the writer's name into one export description. Tests read the texts straight
 * from RecordCsvText and PeaksCsvText, or have WriteRecordFiles put them in a folder and compare
 * the files with those texts.
 */
#include "GeneratedSeason.h"
#include "model/QtPrinters.h"
#include "record/RecordCsv.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fails the test without stopping it when the file cannot be opened, naming the path, and then
// returns the empty data that reading an unopened file gives.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Members are built in declaration order and each uses those above it; `what` holds their
// addresses, so assigning to peaks in a test changes what both texts are made from.
struct TSeasonFiles : testing::Test
{
    TGeneratedSeason season = GenerateSeason();
    std::vector<TRecordMeasurement> measurements = season.Measurements();
    TBoreholeRecord record = BuildBoreholeRecord(measurements, season.Log());
    TRecordPeaks peaks = FindRecordPeaks(record);
    TRecordExport what{&measurements, &record, &peaks, QStringLiteral("ecm-export 9.8.7")};
};

TEST_F(TSeasonFiles, HeadersSayHowTheRecordWasMadeAndFromWhat)
{
    // Lines end in CRLF; the header is the run of leading lines that begin with '#'.
    const QStringList lines = QString::fromUtf8(RecordCsvText(what)).split(QStringLiteral("\r\n"));
    QStringList header;
    for (const QString& line : lines) {
        if (!line.startsWith(u'#'))
            break;
        header << line;
    }
    EXPECT_EQ(header.value(0), "# ECM borehole record, written by ecm-export 9.8.7");
    EXPECT_TRUE(header.value(1).contains("metres") && header.value(1).contains("microamperes"));
    EXPECT_TRUE(header.value(2).startsWith("# step: 0.01 m;"));
    EXPECT_EQ(header.value(5), "# peaks: background = running median over 1 m; spread = running "
                               "median absolute deviation, at least 2 % of the background; a "
                               "peak is a run of at least 0.02 m above background + 6 x spread");
    // 297 sections at 8 cores a download fill downloads 00 to 37, and the repeat of section 120
    // comes in one more download: 39 in all. The stray cores share their section's download.
    EXPECT_EQ(header.filter("# download: ").size(), 39);
    EXPECT_EQ(header.filter("# core: ").size(), qsizetype(record.Placed.size()));
    EXPECT_EQ(header.filter("# overlap: ").size(), qsizetype(record.Overlaps.size()));
    EXPECT_EQ(header.filter("# uncovered: ").size(), qsizetype(record.Uncovered.size()));
    // The two TEST cores, which the log does not name.
    EXPECT_EQ(header.filter("# not placed").size(), 2);
    // A trimmed core measured upwards, its span, trims and points.
    const QStringList core = header.filter("# core: S0015;");
    // Section 15 is a multiple of 3 and of 5, so it is measured upwards and trimmed: 115.000 m + 5
    // mm and 116.000 m − 12 mm give the span, and 115005 to 115988 mm inclusive is 984
    // one-millimetre points. It is the 16th core, so it falls in download 15 / 8 = 1.
    ASSERT_EQ(core.size(), 1);
    EXPECT_TRUE(core[0].contains("top 115.005 m; bottom 115.988 m; wand up; trim top 5 mm; "
                                 "trim bottom 12 mm; length 1 m; points used 984"))
        << core[0].toStdString();
    EXPECT_TRUE(core[0].contains("download season/download-01.ecmdump; recorded 2026-05-28T"))
        << core[0].toStdString();
    // The column row comes right after the header.
    EXPECT_EQ(lines.value(header.size()), "depth_m,current_uA,points,core");
}

TEST_F(TSeasonFiles, PeaksFileListsEachPeak)
{
    const QStringList lines = QString::fromUtf8(PeaksCsvText(what)).split(QStringLiteral("\r\n"));
    // Data rows are the lines that start with a digit; each generated peak must come out as
    // exactly one row.
    const QStringList rows = lines.filter(QRegularExpression("^[0-9]"));
    ASSERT_EQ(rows.size(), qsizetype(season.Peaks.size()));
    EXPECT_TRUE(lines.contains("top_m,bottom_m,max_depth_m,max_current_uA,ratio,cores"));
    EXPECT_EQ(lines.front(), "# ECM borehole peaks, written by ecm-export 9.8.7");
    const QStringList first = rows[0].split(u',');
    ASSERT_EQ(first.size(), 6);
    // The first peak lies at 103.300 m in section 3; the depth found may be off by one 1 cm step.
    EXPECT_NEAR(first[2].toDouble(), double(season.Peaks[0].DepthMm) / 1000, 0.0101);
    EXPECT_EQ(first[5], "S0003");
}

TEST_F(TSeasonFiles, FilesAreNeverReplaced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.filePath("out/record");
    const std::time_t when = 1'790'000'000;
    const TRecordFiles first = WriteRecordFiles(out, what, when);
    // The file name is the given time in local time, then " record.csv".
    EXPECT_EQ(QFileInfo(first.Record).fileName(),
              QDateTime::fromSecsSinceEpoch(when).toString("yy-MM-dd HHmmss") + " record.csv");
    EXPECT_EQ(readAll(first.Record), RecordCsvText(what));
    EXPECT_EQ(readAll(first.Peaks), PeaksCsvText(what));

    // A file that holds the next name already stays as it was.
    QFile taken(QDir(out).filePath(QFileInfo(first.Record).completeBaseName() + " (2).csv"));
    // Occupies " record (2).csv", the name the next record file would take.
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    // The record file skips on to (3) while the peaks file takes (2): each file looks for its own
    // free number, and no existing file is overwritten.
    const TRecordFiles second = WriteRecordFiles(out, what, when);
    EXPECT_TRUE(second.Record.endsWith(" record (3).csv")) << second.Record.toStdString();
    EXPECT_TRUE(second.Peaks.endsWith(" peaks (2).csv")) << second.Peaks.toStdString();
    EXPECT_EQ(readAll(taken.fileName()), "someone else's");
    EXPECT_EQ(readAll(first.Record), RecordCsvText(what));
}

TEST_F(TSeasonFiles, AFolderThatCannotBeMadeIsAnError)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A plain file where a folder should be means the folder below it cannot be made.
    QFile file(folder.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(WriteRecordFiles(folder.filePath("plain/out"), what, 0), Exception);
    // An empty path is refused with the same exception.
    EXPECT_THROW(WriteRecordFiles(QString(), what, 0), Exception);
}

} // namespace

TEST_F(TSeasonFiles, HeadersStateTheSettingsThePeaksWereFoundWith)
{
    TPeakSettings settings;
    settings.Window = 2.5;
    settings.Factor = 3.5;
    settings.MinWidth = 0.04;
    settings.MinSpreadShare = 0.05;
    // Reassigning the fixture's peaks changes what `what` points at, so both texts must state the
    // new settings instead of the defaults.
    peaks = FindRecordPeaks(record, settings);
    const QByteArray expected = "# peaks: background = running median over 2.5 m; spread = running "
                                "median absolute deviation, at least 5 % of the background; a "
                                "peak is a run of at least 0.04 m above background + 3.5 x "
                                "spread\r\n";
    EXPECT_TRUE(RecordCsvText(what).contains(expected));
    EXPECT_TRUE(PeaksCsvText(what).contains(expected));

    // Peaks of another record would be stated with settings they were not found with.
    const TBoreholeRecord other = BuildBoreholeRecord(measurements, season.Log(), {0.02, {}});
    const TRecordPeaks otherPeaks = FindRecordPeaks(other);
    what.Peaks = &otherPeaks;
    // Peaks found on a record other than what.Record are refused by both texts rather than written
    // under a header that does not match them.
    EXPECT_THROW(RecordCsvText(what), Exception);
    EXPECT_THROW(PeaksCsvText(what), Exception);
}

// ecm-export --record on a generated season saved as downloads: the record
// against the season's own sums, its messages, exit codes and command line,
// in this process and as the built program.
#include "ExportFixture.h"
#include "model/QtPrinters.h"
#include "record/GeneratedSeason.h"
#include "record/SeasonExpectation.h"

#include "cli/ExitCodes.h"
#include "cli/ExportCommandLine.h"
#include "cli/RecordRun.h"
#include "record/DepthLogCsv.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// A core as the unit dumps it, its points as the season made them.
QByteArray coreText(const TSeasonCore& core)
{
    // Every line ends in CRLF, as in the unit's dump. The serial, battery, temperature and output
    // lines are the same for every core, and only the name, date and points come from the season.
    QByteArray text = "*********************************\r\n";
    text += "Name............: " + core.Name.toLatin1() + "\r\n";
    text += "ECM Serial......: ECM03117 (3.02)\r\n";
    // The core's Key is written twice: as a UTC time in yy/MM/dd hh:mm:ss, read as seconds since
    // the epoch, and as the raw number in brackets.
    text +=
        "Date............: " +
        QDateTime::fromSecsSinceEpoch(core.Key, Qt::UTC).toString("yy/MM/dd hh:mm:ss").toLatin1() +
        " (" + QByteArray::number(core.Key) + ")\r\n";
    text += "Battery (V).....: 12.5 (1288)\r\n";
    text += "Temperature (C).: -15.2 (77)\r\n";
    text += "Output (V)......: 1.2 (4023)\r\n";
    int n = 0;
    // Each point is an integer position and current. Position is printed in thousandths with three
    // decimals and current in tenths with one, so (12345, 87) becomes "12.345, 8.7". The last
    // field numbers the points from 1 within each core.
    for (const auto& [position, current] : core.Points) {
        text += QByteArray::number(double(position) / 1000, 'f', 3) + ", " +
                QByteArray::number(double(current) / 10, 'f', 1) + ",  0, 8713925, " +
                QByteArray::number(++n) + "\r\n";
    }
    return text;
}

// What one in-process run gives back: its exit code and everything written to standard output and
// standard error. Code stays -1 until Run sets it.
struct TResult
{
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

class RecordExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Downloads named as the season names them, below the folder.
        std::map<QString, QByteArray> downloads;
        // Several cores may share one Download name. Their texts are appended in the season's core
        // order, so each file holds all its cores. Because std::map sorts by name, m_files lists
        // the downloads in name order.
        for (const TSeasonCore& core : m_season.Cores)
            downloads[core.Download] += coreText(core);
        // The download names used below, such as "season/download-05.ecmdump", put the files in
        // this subfolder, so it is made before any of them is written.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("season"));
        for (const auto& [name, cores] : downloads) {
            // Each file is wrapped as a complete dump: a leading CRLF, the cores, then "End of
            // memory!" and the prompt. cut.ecmdump in BadInputWritesNothing leaves out this ending
            // and is reported as incomplete.
            ASSERT_TRUE(
                WriteFixtureFile(m_dir.filePath(name), "\r\n" + cores + "End of memory!\r\n>"));
            m_files << m_dir.filePath(name);
        }
        // The depth log is made from the season's own log, so the record built from it can be
        // compared with SeasonRecordRows.
        ASSERT_TRUE(WriteFixtureFile(m_dir.filePath("log.csv"), DepthLogCsvText(m_season.Log())));
    }

    // Options for a record run over every download of the fixture, writing below out/. Tests
    // change a copy to vary one input at a time.
    TExportOptions Options() const
    {
        TExportOptions options;
        options.Record = true;
        options.DepthLog = m_dir.filePath("log.csv");
        options.OutFolder = m_dir.filePath("out");
        options.Files = m_files;
        return options;
    }

    // Runs the export in this process, collecting both streams in memory buffers instead of the
    // console.
    static TResult Run(const TExportOptions& options)
    {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        TResult result;
        result.Code = RunRecordExport(options, out, err);
        result.Out = out.data();
        result.Err = err.data();
        return result;
    }

    // Splitting on CRLF leaves an empty last item after the final line ending, and removeLast
    // drops it. The leading '#' comment lines are then dropped, and after them the one
    // column-header line, leaving only the data rows.
    QStringList DataRows(const QString& path) const
    {
        QStringList rows = QString::fromUtf8(ReadFixtureFile(path)).split("\r\n");
        rows.removeLast();
        while (!rows.isEmpty() && rows.front().startsWith('#'))
            rows.removeFirst();
        rows.removeFirst();
        return rows;
    }

    // The generator's arguments are fixed, so every test gets the same season and the same
    // expected rows.
    TGeneratedSeason m_season = GenerateSeason(20261217, true);
    // The temporary folder is removed with the fixture, so each test starts with no out/ folder,
    // which BadInputWritesNothing relies on.
    QTemporaryDir m_dir;
    QStringList m_files;
};

TEST_F(RecordExport, WritesTheRecordOfTheSeasonAndItsPeaks)
{
    // The checks below need a season spread over many downloads.
    ASSERT_GE(m_files.size(), 30);
    const TResult result = Run(Options());
    ASSERT_EQ(result.Code, ExitOk) << result.Err.toStdString();
    // Standard output names one written file per line, the record first and then the peaks file.
    const QStringList printed = QString::fromLocal8Bit(result.Out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].endsWith(" record.csv"));
    EXPECT_TRUE(printed[1].endsWith(" peaks.csv"));
    EXPECT_EQ(QFileInfo(printed[0]).absolutePath(),
              QFileInfo(m_dir.filePath("out")).absoluteFilePath());

    // The record's data rows must match, row for row, those worked out from the season's own sums.
    EXPECT_EQ(DataRows(printed[0]), SeasonRecordRows(m_season));
    const QStringList peaks = DataRows(printed[1]);
    ASSERT_EQ(peaks.size(), qsizetype(m_season.Peaks.size()));
    // The third column is the depth in metres, while the season keeps it in millimetres. A DepthMm
    // of 12345 is therefore expected near 12.345, within just over one centimetre.
    for (size_t i = 0; i < m_season.Peaks.size(); ++i) {
        const double depth = peaks[qsizetype(i)].section(',', 2, 2).toDouble();
        EXPECT_NEAR(depth, double(m_season.Peaks[i].DepthMm) / 1000, 0.0100001);
    }
    const QString header = QString::fromUtf8(ReadFixtureFile(printed[0]));
    EXPECT_TRUE(
        header.startsWith("# ECM borehole record, written by " + ExportVersionText() + "\r\n"));
    // The header lists the download paths, and at least the first one given must appear.
    EXPECT_TRUE(header.contains("# download: " + m_files.front() + "\r\n"));

    // The cores outside the log are named; the summary follows.
    EXPECT_TRUE(result.Err.contains("ecm-export: core \"TEST-40\" of \"" +
                                    m_dir.filePath("season/download-05.ecmdump").toLocal8Bit() +
                                    "\" has no depth in the depth log; left out.\n"))
        << result.Err.toStdString();
    // The summary line on standard error ends with the number of peaks.
    EXPECT_TRUE(result.Err.contains(" peaks.\n"));

    // A second run writes new files beside the first.
    const TResult again = Run(Options());
    ASSERT_EQ(again.Code, ExitOk);
    // Different output lines show that the second run chose new names instead of overwriting. The
    // first record's rows are then read again to show they are unchanged.
    EXPECT_NE(again.Out, result.Out);
    EXPECT_EQ(DataRows(printed[0]), SeasonRecordRows(m_season));

    // Every memory downloaded a second time: each core is read once, so the
    // record and its overlaps are those of the season.
    TExportOptions twice = Options();
    // The copies sit beside the originals with an "again-" prefix and are added to the file list,
    // so every download is given twice.
    for (const QString& file : std::as_const(m_files)) {
        const QString copy = QFileInfo(file).absolutePath() + "/again-" + QFileInfo(file).fileName();
        ASSERT_TRUE(QFile::copy(file, copy));
        twice.Files << copy;
    }
    const TResult repeated = Run(twice);
    ASSERT_EQ(repeated.Code, ExitOk) << repeated.Err.toStdString();
    // Every core of the season now appears in two downloads, so the number of repeats reported
    // equals the number of cores.
    EXPECT_TRUE(repeated.Err.contains(
        "ecm-export: " + QByteArray::number(m_season.Cores.size()) +
        " repeated measurements (a core saved in more than one download) read once.\n"))
        << repeated.Err.toStdString();
    // The first output line is the record's path; the peaks file is not checked here.
    const QString written = QString::fromLocal8Bit(repeated.Out).section('\n', 0, 0);
    EXPECT_EQ(DataRows(written), SeasonRecordRows(m_season));
    // Counts the "# overlap:" comment lines in a record. Reading each core once must leave this
    // count the same as in the run without copies.
    const auto overlaps = [](const QString& path) {
        return QString::fromUtf8(ReadFixtureFile(path)).count("\r\n# overlap: ");
    };
    EXPECT_EQ(overlaps(written), overlaps(printed[0]));
    EXPECT_TRUE(QString::fromUtf8(ReadFixtureFile(written))
                    .contains(QString("\r\n# repeats: %1 measurements saved in more than one "
                                      "download (a memory downloaded again) were read once, the "
                                      "copy with most points used\r\n")
                                  .arg(m_season.Cores.size())));
    // The first run had no repeats, so its record must carry no repeats line at all.
    EXPECT_FALSE(QString::fromUtf8(ReadFixtureFile(printed[0])).contains("# repeats:"));
}

TEST_F(RecordExport, BadInputWritesNothing)
{
    // A depth log naming "a" on two lines, a file that is not a dump, and a dump whose core is not
    // followed by the "End of memory!" ending.
    ASSERT_TRUE(WriteFixtureFile(m_dir.filePath("bad.csv"), "a,1\na,2\n"));
    ASSERT_TRUE(WriteFixtureFile(m_dir.filePath("not.ecmdump"), "hello\r\n"));
    ASSERT_TRUE(
        WriteFixtureFile(m_dir.filePath("cut.ecmdump"), "\r\n" + coreText(m_season.Cores[0])));
    // Each case gives a name for failure messages, a change to the default options, the expected
    // exit code and a piece of the expected standard error text.
    const std::vector<
        std::tuple<const char*, std::function<void(TExportOptions&)>, int, const char*>>
        cases{
            {"depth log twice a name",
             [&](TExportOptions& o) { o.DepthLog = m_dir.filePath("bad.csv"); }, ExitFailure,
             "Depth log line 2: \"a\" is in the log twice"},
            {"no depth log", [&](TExportOptions& o) { o.DepthLog = m_dir.filePath("none.csv"); },
             ExitFailure, "Cannot read the depth log"},
            {"not a download", [&](TExportOptions& o) { o.Files << m_dir.filePath("not.ecmdump"); },
             ExitNotADownload, "not.ecmdump"},
            {"incomplete", [&](TExportOptions& o) { o.Files << m_dir.filePath("cut.ecmdump"); },
             ExitIncomplete, "--allow-incomplete"},
            {"no core placed",
             [&](TExportOptions& o) {
                 // With a log that holds only its header line, no core of this download has a
                 // depth, so nothing can be placed and the run fails.
                 o.Files = {m_dir.filePath("season/download-04.ecmdump")};
                 o.DepthLog = m_dir.filePath("empty.csv");
             },
             ExitFailure, "has no depth in"},
        };
    // The lambdas only capture m_dir by reference, so the empty log need only exist before the
    // loop runs them.
    ASSERT_TRUE(WriteFixtureFile(m_dir.filePath("empty.csv"), "name,top_depth_m,bottom_depth_m\n"));
    // Every case must fail before writing anything: no output lines and no out folder. They share
    // that folder, so one case that wrote it would make every later case fail too.
    for (const auto& [name, change, code, message] : cases) {
        TExportOptions options = Options();
        change(options);
        const TResult result = Run(options);
        EXPECT_EQ(result.Code, code) << name;
        EXPECT_TRUE(result.Err.contains(message)) << name << ": " << result.Err.toStdString();
        EXPECT_TRUE(result.Out.isEmpty()) << name;
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("out"))) << name;
    }
    // Allowed, the incomplete one's cores are used.
    TExportOptions options = Options();
    options.Files << m_dir.filePath("cut.ecmdump");
    // With AllowIncomplete the same cut download no longer stops the run, and its cores are used.
    options.AllowIncomplete = true;
    EXPECT_EQ(Run(options).Code, ExitOk);
}

TEST(RecordCommandLine, OptionsAndTheirFaults)
{
    // Each argument list must be refused with a message containing the given text. The cases are:
    // --record without a depth log, record options without --record, a step of zero or with a
    // unit, --imperial or --json together with --record, and no download.
    const std::vector<std::pair<QStringList, QString>> faults{
        {{"--record", "a.ecmdump"}, "--record needs --depth-log"},
        {{"--depth-log", "l.csv", "a.ecmdump"}, "--depth-log and --step go with --record."},
        {{"--record", "--depth-log", "l.csv", "--step", "0", "a"}, "--step takes metres"},
        {{"--record", "--depth-log", "l.csv", "--step", "1cm", "a"}, "--step takes metres"},
        {{"--record", "--depth-log", "l.csv", "--imperial", "a"}, "--imperial cannot"},
        {{"--record", "--depth-log", "l.csv", "--json", "a"}, "--json cannot"},
        {{"--record", "--depth-log", "l.csv"}, "No download given"},
    };
    for (const auto& [arguments, fault] : faults) {
        const TExportCommandLine line =
            ParseExportCommandLine(QStringList{"ecm-export"} + arguments);
        EXPECT_EQ(line.Action, TExportCommandLine::TAction::Fail)
            << arguments.join(' ').toStdString();
        EXPECT_TRUE(line.Text.contains(fault)) << line.Text.toStdString();
    }
    // Every argument after the options is a download, kept in the order given.
    const TExportCommandLine line =
        ParseExportCommandLine({"ecm-export", "--record", "--depth-log", "log.csv", "--step",
                                "0.005", "--out", "x", "a", "b"});
    ASSERT_EQ(line.Action, TExportCommandLine::TAction::Run) << line.Text.toStdString();
    EXPECT_TRUE(line.Options.Record);
    EXPECT_EQ(line.Options.DepthLog, "log.csv");
    EXPECT_EQ(line.Options.RecordStep, 0.005);
    EXPECT_EQ(line.Options.OutFolder, "x");
    EXPECT_EQ(line.Options.Files, (QStringList{"a", "b"}));
    // Without --step the record step is 0.01 m.
    EXPECT_EQ(ParseExportCommandLine({"ecm-export", "--record", "--depth-log", "l", "a"})
                  .Options.RecordStep,
              0.01);
    const TExportCommandLine help = ParseExportCommandLine({"ecm-export", "--help"});
    EXPECT_TRUE(help.Text.contains("--depth-log <file>"));
    EXPECT_TRUE(help.Text.contains("With --record, the cores of all the downloads"));
}

TEST_F(RecordExport, TheProgramWritesTheRecord)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY is removed, so the PNG plot must be made without a display.
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ECM_EXPORT_PROGRAM),
                  QStringList{"--record", "--depth-log", m_dir.filePath("log.csv"), "--step",
                              "0.02", "--plot", "png", "--out", m_dir.filePath("program")} +
                      m_files);
    // The program is given up to 60 seconds before the test fails.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), ExitOk) << process.readAllStandardError().toStdString();
    const QStringList printed =
        QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(printed.size(), 2);
    // The plot beside the record: its name with the format's suffix.
    const QStringList record = printed[0].split('\t');
    ASSERT_EQ(record.size(), 2) << printed[0].toStdString();
    // chopped(4) drops the record's four-character ".csv", so "x record.csv" must have its plot at
    // "x record.png".
    EXPECT_EQ(record[1], record[0].chopped(4) + ".png");
    // The plot file must begin with the PNG signature bytes.
    EXPECT_TRUE(ReadFixtureFile(record[1]).startsWith("\x89PNG"));
    const QStringList rows = DataRows(record[0]);
    ASSERT_FALSE(rows.isEmpty());
    // 2 cm steps: their centres at 1 cm past each even centimetre.
    EXPECT_TRUE(rows.front().startsWith("100.01,")) << rows.front().toStdString();
    EXPECT_TRUE(rows[1].startsWith("100.03,")) << rows[1].toStdString();
    // The record header states the step that was used.
    EXPECT_TRUE(QString::fromUtf8(ReadFixtureFile(record[0])).contains("# step: 0.02 m;"));
}

} // namespace

// One run of ecm-export in this process, on saved downloads in a temporary
// folder: the files it writes, the lines and JSON it prints, its messages and
// exit codes.
#include "ExportFixture.h"
#include "Unprivileged.h"

#include "cli/ExitCodes.h"
#include "cli/ExportRun.h"
#include "model/ECMData.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <utility>

namespace {

// Holds what one in-process run gives back: the exit code and the two streams kept apart, so a
// test can require an empty standard error on success while checking standard output byte for
// byte. Code stays -1 until RunExport has returned.
struct TResult
{
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the export in this process against two memory buffers instead of the real streams. Both are
// opened for writing before RunExport gets them, and their bytes are copied out only after it
// returns, so the result holds everything the run printed.
TResult RunTool(const TExportOptions& options)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TResult result;
    result.Code = RunExport(options, out, err);
    result.Out = out.data();
    result.Err = err.data();
    return result;
}

// The lines the live download keeps of a dump, as the window loads them.
TECMData WindowData(const QByteArray& dump)
{
    // Splitting at '\n' and trimming also drops each '\r'. The loop ends at the first line holding
    // '!' or '>', so "End of memory!" and the prompt never reach LoadDump. Empty lines, such as
    // the one the leading "\r\n" makes, are skipped.
    QStringList lines;
    for (const QByteArray& line : dump.split('\n')) {
        const QString text = QString::fromLatin1(line).trimmed();
        if (text.contains('!') || text.contains('>'))
            break;
        if (!text.isEmpty())
            lines.append(text);
    }
    TECMData data;
    data.LoadDump(lines);
    return data;
}

// Joins with CRLF and ends with one more, so {"a", "b"} gives "a\r\nb\r\n", the line ends of the
// CSV files. Tests that compare printed lines replace "\r\n" with "\n" afterwards.
QByteArray Crlf(const QStringList& lines)
{
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

class ExportRun : public ::testing::Test
{
protected:
    // An ASSERT here ends the test before its body runs, so no test works in a folder that was not
    // made or could not be opened up.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Readable by the unprivileged child of the checks that need one.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    }

    // Only builds a path inside the temporary folder; nothing is created.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // WriteFixtureFile opens with NewOnly, so writing a name twice in one test fails. EXPECT
    // rather than ASSERT lets the test go on and report its own checks as well.
    QString Put(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        EXPECT_TRUE(WriteFixtureFile(path, bytes));
        return path;
    }
    // Only the downloads and the output folder are set; every other option keeps its default until
    // a test changes it.
    TExportOptions Options(const QStringList& files, const QString& out) const
    {
        TExportOptions options;
        options.Files = files;
        options.OutFolder = out;
        return options;
    }

    // QTemporaryDir removes the folder and everything written below it when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
};

} // namespace

// The same files the window's Export Data writes for the same cores, one line
// each, in key order; the core folders and file names follow the export's rules.
TEST_F(ExportRun, WritesTheWindowsFilesInBothUnits)
{
    const QString dump = Put("d.ecmdump", ExportFixtureDump());
    // The reference is loaded once from the same bytes and exported in both units, so the two
    // loops compare the tool against the same cores.
    const TECMData window = WindowData(ExportFixtureDump());
    for (bool metric : {true, false}) {
        SCOPED_TRACE(metric ? "metric" : "imperial");
        const QString reference = Path(metric ? "window-m" : "window-ft");
        // The window's export goes to its own folder, so its files and the tool's never share a
        // folder and can be compared one to one.
        window.ExportAll(reference, metric);

        const QString out = Path(metric ? "out-m" : "out-ft");
        TExportOptions options = Options({dump}, out);
        options.Imperial = !metric;
        const TResult result = RunTool(options);
        EXPECT_EQ(result.Code, ExitOk);
        EXPECT_EQ(result.Err, QByteArray());

        // std::map keeps relative paths sorted, and the folder names begin with the key.
        // "-1-NODATE" sorts first because '-' comes before '1', so the expected lines follow key
        // order.
        const std::map<QString, QByteArray> written = FilesBelow(out);
        QStringList expectedLines;
        for (const auto& [path, bytes] : written)
            expectedLines << out + "/" + path;
        EXPECT_EQ(result.Out, Crlf(expectedLines).replace("\r\n", "\n"));
        EXPECT_EQ(written.size(), 4u);
        // A file path has to be "core folder/yy-MM-dd hhmmss#name.csv". The captured name must
        // also end the folder name, so "1704276000-33R_7_b" has to hold a file ending
        // "#33R_7_b.csv", with the same changed name in both places.
        const QRegularExpression name(R"(^[^/]+/\d\d-\d\d-\d\d \d{6}#([^/]*)\.csv$)");
        for (const auto& [path, bytes] : written) {
            const QRegularExpressionMatch match = name.match(path);
            EXPECT_TRUE(match.hasMatch()) << path.toStdString();
            EXPECT_TRUE(path.section('/', 0, 0).endsWith("-" + match.captured(1)));
        }
        // Files are matched by folder and not by file name, because the times in the file names
        // can differ between the window's export and the tool's.
        std::map<QString, QByteArray> byFolder = CsvByCoreFolder(out);
        EXPECT_EQ(byFolder, CsvByCoreFolder(reference));
        QStringList folders;
        for (const auto& [folder, bytes] : byFolder)
            folders << folder;
        EXPECT_EQ(folders, ExportFixtureFolders());

        // Missing readings, the name and the units, spelled out.
        const QByteArray odd =
            metric ? Crlf({"33R/7:b", "24-01-03 10:00:00", "Battery,11.9 V", "Temperature,22.5 C",
                           "Output,2634.6 V", "Position(m),Current(uA)", "0.000,-", "-,2.500",
                           "0.020,3.250", "0.031,3.500"})
                   : Crlf({"33R/7:b", "24-01-03 10:00:00", "Battery,11.9 V", "Temperature,72.5 F",
                           "Output,2634.6 V", "Position(ft),Current(uA)", "0.000,-", "-,2.500",
                           "0.066,3.250", "0.102,3.500"});
        // Traced: -9999 is written as "-", currents get three decimals (2.5 gives "2.500"), and in
        // feet 0.020 m × 3.28084 = 0.0656 gives "0.066" and 0.031 gives "0.102". The temperature
        // 22.5 C becomes 72.5 F.
        EXPECT_EQ(byFolder["1704276000-33R_7_b"], odd);
        // The NODATE core's Date line has no number in brackets, so its key is -1 and its time
        // line says "Unknown Time" instead of a date.
        EXPECT_TRUE(byFolder["-1-NODATE"].startsWith("NODATE\r\nUnknown Time\r\n"));
    }
}

// Downloads are exported in the order given; a core held by two downloads is
// written twice, the second file beside the first.
TEST_F(ExportRun, SeveralDownloadsInTheGivenOrder)
{
    const QString first = Put("1.ecmdump", ExportFixtureDump());
    // The second download repeats CORE-A with the same key and adds EARLY, whose key is older than
    // every core of the first download.
    const QString second =
        Put("2.ecmdump", "\r\n" + UnitCoreText("CORE-A", 1704103200, 25, 0.011) +
                             UnitCoreText("EARLY", 1600000000, 3, 0.01) + "End of memory!\r\n>");
    const QString out = Path("out");
    const TResult result = RunTool(Options({first, second}, out));
    EXPECT_EQ(result.Code, ExitOk);
    const QStringList lines = QString::fromUtf8(result.Out).split('\n', Qt::SkipEmptyParts);
    // Four files from the first download and two from the second.
    ASSERT_EQ(lines.size(), 6);
    QStringList folders;
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(out + "/")) << line.toStdString();
        EXPECT_TRUE(QFileInfo(line).isFile()) << line.toStdString();
        folders << QFileInfo(line).dir().dirName();
    }
    // Key order holds within each download and not across them: EARLY has the smallest key of all
    // but comes after every core of the first download.
    EXPECT_EQ(folders,
              ExportFixtureFolders() + QStringList({"1600000000-EARLY", "1704103200-CORE-A"}));
    // lines[1] is CORE-A from the first download and lines[5] is CORE-A from the second. They are
    // two paths with the same bytes, so the second file went beside the first.
    EXPECT_NE(lines[1], lines[5]);
    EXPECT_EQ(ReadFixtureFile(lines[1]), ReadFixtureFile(lines[5]));
}

// A second run adds files beside the first run's and leaves those as they were.
TEST_F(ExportRun, SecondRunNeverReplacesTheFirst)
{
    const QString dump = Put("d.ecmdump", ExportFixtureDump());
    const QString out = Path("out");
    const TResult first = RunTool(Options({dump}, out));
    ASSERT_EQ(first.Code, ExitOk);
    // Taken after the first run, so the second run's files can be told apart by path.
    const std::map<QString, QByteArray> before = FilesBelow(out);
    ASSERT_EQ(before.size(), 4u);
    const TResult second = RunTool(Options({dump}, out));
    ASSERT_EQ(second.Code, ExitOk);
    const std::map<QString, QByteArray> after = FilesBelow(out);
    // The same four cores written again give four new files, 4 + 4 = 8.
    EXPECT_EQ(after.size(), 8u);
    for (const auto& [path, bytes] : before) {
        ASSERT_EQ(after.count(path), 1u) << path.toStdString();
        EXPECT_EQ(after.at(path), bytes);
        // The second run prints none of the paths the first run wrote.
        EXPECT_FALSE(second.Out.contains(QFile::encodeName(out + "/" + path)));
    }
    // Every line the second run prints, taken relative to the output folder, has to be a path that
    // did not exist before it.
    for (const QByteArray& line : second.Out.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_EQ(before.count(QDir(out).relativeFilePath(QFile::decodeName(line))), 0u);
        }
    }
}

// Every download is read before anything is written: one that is not a
// download, or that is incomplete, leaves no file and says why.
TEST_F(ExportRun, BadInputWritesNothing)
{
    const QString good = Put("good.ecmdump", ExportFixtureDump());
    // A folder whose name looks like a download, so only its kind tells it apart.
    ASSERT_TRUE(QDir().mkdir(Path("folder.ecmdump")));
    const QByteArray cores = ExportFixtureCores();
    const struct
    {
        QString File;
        std::optional<QByteArray> Bytes; // none: not made
        int Code;
        QString Message; // %1: the file's path
    } cases[] = {
        {"missing.ecmdump", std::nullopt, ExitNotADownload,
         "Cannot open \"%1\": No such file or directory"},
        {"folder.ecmdump", std::nullopt, ExitNotADownload,
         "\"%1\" is a folder, not an ECM download."},
        {"notes.txt", QByteArray("field notes\nday 3\n"), ExitNotADownload,
         "\"%1\" is not an ECM download: no core could be read from it."},
        {"empty.ecmdump", QByteArray(), ExitNotADownload,
         "\"%1\" is not an ECM download: no core could be read from it."},
        {"cut.ecmdump", cores, ExitIncomplete,
         "\"%1\" is an incomplete download: it stops before the unit's end line, so its last "
         "core may be cut short. Give --allow-incomplete to export the cores it holds."},
        {"cut-in-line.ecmdump", cores.left(cores.size() / 2), ExitIncomplete,
         "\"%1\" is an incomplete download: it stops before the unit's end line"},
    };
    QString allMessages;
    QStringList allFiles{good};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // A case without bytes is never written: "missing" is left absent, and "folder" was
        // already made as a folder above.
        const QString path = c.Bytes ? Put(c.File, *c.Bytes) : Path(c.File);
        const QString out = Path("out");
        // The good download comes first in every run, so being able to read one good download is
        // not enough to start writing.
        const TResult result = RunTool(Options({good, path}, out));
        EXPECT_EQ(result.Code, c.Code);
        EXPECT_EQ(result.Out, QByteArray());
        const QString err = QString::fromLocal8Bit(result.Err);
        EXPECT_TRUE(err.startsWith("ecm-export: " + c.Message.arg(path))) << err.toStdString();
        EXPECT_TRUE(err.endsWith("\necm-export: nothing written.\n")) << err.toStdString();
        // Exactly two lines: the reason for the one bad download and the closing "nothing
        // written".
        EXPECT_EQ(err.count('\n'), 2);
        // Not even the output folder is created, because all reading ends before any writing
        // starts.
        EXPECT_FALSE(QFileInfo::exists(out));
        // Keeps only the reason line of each case, for the run with every download at once.
        allMessages += err.section('\n', 0, 0) + "\n";
        allFiles << path;
    }
    // Each bad download is named; the code is that of the first.
    const TResult all = RunTool(Options(allFiles, Path("out")));
    // The first bad download in allFiles is the missing one, so its ExitNotADownload wins over the
    // later ExitIncomplete codes.
    EXPECT_EQ(all.Code, ExitNotADownload);
    // Every reason, in the order the files were given, then a single "nothing written" line.
    EXPECT_EQ(QString::fromLocal8Bit(all.Err), allMessages + "ecm-export: nothing written.\n");
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
}

// --allow-incomplete exports what an incomplete download holds, the core cut
// short included, and the JSON says the download is not complete.
TEST_F(ExportRun, IncompleteDownloadWhenAllowed)
{
    const QByteArray cores = ExportFixtureCores();
    // The last point line of the last core has not arrived whole.
    const QString cut = Put("cut.ecmdump", cores.left(cores.size() - 10));
    TExportOptions options = Options({cut}, Path("out"));
    options.AllowIncomplete = true;
    options.Json = true;
    const TResult result = RunTool(options);
    EXPECT_EQ(result.Code, ExitOk);
    EXPECT_EQ(result.Err, QByteArray());
    const std::map<QString, QByteArray> byFolder = CsvByCoreFolder(Path("out"));
    EXPECT_EQ(byFolder.size(), 4u);
    // Six CRLF lines are the name, time, battery, temperature, output and column header, so the
    // cut line gave no point row.
    EXPECT_EQ(QString::fromUtf8(byFolder.at("-1-NODATE")).count("\r\n"), 6) << "no point rows";
    const QJsonObject file = QJsonDocument::fromJson(result.Out)["files"][0].toObject();
    EXPECT_EQ(file["complete"], QJsonValue(false));
    EXPECT_EQ(file["cores"].toArray().size(), 4);
}

// An output folder that cannot be written ends the run with its own code;
// what was written before the failure stays and was printed.
TEST_F(ExportRun, FolderThatCannotBeWritten)
{
    const QString dump = Put("d.ecmdump", ExportFixtureDump());

    const QString readOnly = Path("ro");
    ASSERT_TRUE(QDir().mkdir(readOnly));
    // Mode 0555 lets the folder be read and entered but nothing be created in it.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    // The check gives its verdict only as a bool, so on a mismatch it prints the code and both
    // streams to stderr where they can be seen. It runs unprivileged because a privileged user
    // could still create folders inside a 0555 folder.
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        const TResult result = RunTool(Options({dump}, readOnly));
        // -1-NODATE is the first folder in key order, so the failure comes before any file. The
        // closing line then says that no CSV file was written.
        const QByteArray expected = "ecm-export: Cannot create folder \"" +
                                    QFile::encodeName(readOnly) +
                                    "/-1-NODATE\": Permission denied\n"
                                    "ecm-export: stopped while exporting \"" +
                                    QFile::encodeName(dump) + "\"; no CSV file was written.\n";
        if (result.Code != ExitCannotWrite || result.Err != expected || !result.Out.isEmpty()) {
            std::fprintf(stderr, "code %d, out \"%s\", err \"%s\"\n", result.Code,
                         result.Out.constData(), result.Err.constData());
            return false;
        }
        return true;
    }));
    // Nothing was left inside, not even an empty core folder.
    EXPECT_TRUE(QDir(readOnly).isEmpty());

    const QString plainFile = Put("plain", "not a folder");
    const TResult onFile = RunTool(Options({dump}, plainFile));
    EXPECT_EQ(onFile.Code, ExitCannotWrite);
    EXPECT_TRUE(onFile.Err.startsWith("ecm-export: Cannot create folder \"" +
                                      QFile::encodeName(plainFile) + "/-1-NODATE\": "))
        << onFile.Err.constData();
    // Using a plain file as the output folder leaves its contents untouched.
    EXPECT_EQ(ReadFixtureFile(plainFile), QByteArray("not a folder"));

    // A plain file where the second core's folder belongs: the first core's
    // file is written and printed, in the lines and in the JSON.
    const QString out = Path("out");
    ASSERT_TRUE(QDir().mkdir(out));
    // A file takes CORE-A's folder name. In key order NODATE comes first, so its file gets written
    // before CORE-A's folder fails.
    Put("out/1704103200-CORE-A", "in the way");
    const TResult partly = RunTool(Options({dump}, out));
    EXPECT_EQ(partly.Code, ExitCannotWrite);
    const QStringList lines = QString::fromUtf8(partly.Out).split('\n', Qt::SkipEmptyParts);
    // Only NODATE's file is printed; cores after the failure are neither written nor listed.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(out + "/-1-NODATE/"));
    // With one file already written, the closing line uses the singular wording and says that file
    // stays.
    EXPECT_TRUE(partly.Err.endsWith("ecm-export: stopped while exporting \"" +
                                    QFile::encodeName(dump) +
                                    "\"; the CSV file written before stays.\n"))
        << partly.Err.constData();

    TExportOptions json = Options({dump}, out);
    json.Json = true;
    // Same output folder as before, so NODATE is written again beside the earlier file and the
    // failure repeats at CORE-A.
    const TResult partlyJson = RunTool(json);
    EXPECT_EQ(partlyJson.Code, ExitCannotWrite);
    const QJsonArray cores = QJsonDocument::fromJson(partlyJson.Out)["files"][0]["cores"].toArray();
    ASSERT_EQ(cores.size(), 4);
    EXPECT_TRUE(QFileInfo(cores[0]["csv"].toString()).isFile());
    EXPECT_TRUE(cores[0]["csv"].toString().startsWith(out + "/-1-NODATE/"));
    // Cores 1 to 3 were never written, so their "csv" entries are null rather than missing or
    // empty.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(cores[i]["csv"].isNull()) << i;
}

// Standard output that runs an action when the first line is printed, that
// is once the first CSV file is written.
class TOnFirstLine : public QBuffer
{
public:
    // The action is stored and runs later, at the first write.
    explicit TOnFirstLine(std::function<void()> action) : m_action(std::move(action)) {}

protected:
    // std::exchange empties m_action before calling it, so the action runs once even if it or
    // later lines write again. It runs before the first bytes are stored.
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_action)
            std::exchange(m_action, {})();
        return QBuffer::writeData(data, size);
    }

private:
    // Empty once it has run.
    std::function<void()> m_action;
};

// Past the memory kept from the first reading, downloads are read again when
// their turn comes: the files are the same, and a download that changed in
// between stops the export there.
TEST_F(ExportRun, DownloadsReadAgainBeyondTheKeptLines)
{
    const QString first = Put("1.ecmdump", ExportFixtureDump());
    // The second download holds a single core, EARLY.
    const QString second =
        Put("2.ecmdump", "\r\n" + UnitCoreText("EARLY", 1600000000, 3, 0.01) + "End!\r\n>");
    TExportOptions options = Options({first, second}, Path("kept"));
    options.Json = true;
    // The first run uses the default KeptLines and is the reference for the run below.
    const TResult kept = RunTool(options);
    options.OutFolder = Path("again");
    // With no lines kept, every download has to be read again from its file when its turn to be
    // written comes.
    options.KeptLines = 0;
    const TResult again = RunTool(options);
    EXPECT_EQ(again.Code, ExitOk);
    EXPECT_EQ(again.Err, QByteArray());
    EXPECT_EQ(CsvByCoreFolder(Path("again")), CsvByCoreFolder(Path("kept")));
    // The same document but for the folder and the times in the file names.
    const auto same = [](const QByteArray& out, const QString& folder) {
        return QString::fromUtf8(out)
            .replace(folder, "OUT")
            .replace(QRegularExpression(R"(\d\d-\d\d-\d\d \d{6}#)"), "TIME#");
    };
    EXPECT_EQ(same(again.Out, Path("again")), same(kept.Out, Path("kept")));
    // The second entry of "files" is the second download, and its only core is EARLY.
    EXPECT_EQ(QJsonDocument::fromJson(again.Out)["files"][1]["cores"][0]["name"],
              QJsonValue("EARLY"));

    options.Json = false;
    options.OutFolder = Path("changed");
    // Runs once the first line is printed, while the first download is being exported, so the
    // second download has changed before its turn. The file is removed first because
    // WriteFixtureFile opens with NewOnly.
    TOnFirstLine out([&] {
        QFile::remove(second);
        WriteFixtureFile(second, "replaced\n");
    });
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    EXPECT_EQ(RunExport(options, out, err), ExitNotADownload);
    // The four lines are the first download's files, written before the change was found.
    EXPECT_EQ(out.data().count('\n'), 4);
    // The reason names the changed download, and with four files written the closing line uses the
    // plural wording.
    EXPECT_EQ(QString::fromLocal8Bit(err.data()),
              "ecm-export: \"" + second +
                  "\" is not an ECM download: no core could be read from it.\n"
                  "ecm-export: stopped while exporting \"" +
                  second + "\"; the 4 CSV files written before stay.\n");
    // Nothing was written for the changed download.
    EXPECT_EQ(FilesBelow(Path("changed")).size(), 4u);
}

// --json prints one document, for each download its cores in key order with
// their figures and the file each was written to; nothing else on stdout.
TEST_F(ExportRun, JsonHoldsTheCoresAndTheirFigures)
{
    const QString dump = Put("d.ecmdump", ExportFixtureDump());
    for (bool metric : {true, false}) {
        SCOPED_TRACE(metric ? "metric" : "imperial");
        TExportOptions options = Options({dump}, Path(metric ? "m" : "ft"));
        options.Imperial = !metric;
        options.Json = true;
        const TResult result = RunTool(options);
        ASSERT_EQ(result.Code, ExitOk);
        EXPECT_EQ(result.Err, QByteArray());
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(result.Out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject root = document.object();
        // The document names the program and its version, as --version prints it.
        EXPECT_EQ(root["program"], QJsonValue("ecm-export 1.1.0"));
        // The units follow --imperial: feet and Fahrenheit instead of metres and Celsius; current
        // and voltage stay the same.
        EXPECT_EQ(root["units"].toObject(), (QJsonObject{{"position", metric ? "m" : "ft"},
                                                         {"current", "uA"},
                                                         {"temperature", metric ? "C" : "F"},
                                                         {"voltage", "V"}}));
        const QJsonArray files = root["files"].toArray();
        ASSERT_EQ(files.size(), 1);
        const QJsonObject file = files[0].toObject();
        EXPECT_EQ(file["file"], QJsonValue(dump));
        EXPECT_EQ(file["complete"], QJsonValue(true));
        // Four separators, six header lines a core and 40 + 25 + 4 + 1 points.
        EXPECT_EQ(file["lines"].toInteger(), 4 + 4 * 6 + 70);

        const QJsonArray cores = file["cores"].toArray();
        ASSERT_EQ(cores.size(), 4);
        QStringList names;
        QStringList csvFolders;
        for (const QJsonValue& core : cores) {
            names << core["name"].toString();
            const QString csv = core["csv"].toString();
            EXPECT_TRUE(QFileInfo(csv).isFile()) << csv.toStdString();
            csvFolders << QFileInfo(csv).dir().dirName();
        }
        // Names appear as they are in the download; only the folder names have '/' and ':'
        // replaced.
        EXPECT_EQ(names, (QStringList{"NODATE", "CORE-A", "CORE-B", "33R/7:b"}));
        EXPECT_EQ(csvFolders, ExportFixtureFolders());

        const QJsonObject a = cores[1].toObject();
        EXPECT_EQ(a["key"].toInteger(), 1704103200);
        // 1704103200 is 2024-01-01 10:00:00 UTC (1704067200 + 36000), and "time" shows the same
        // moment as the unit writes it.
        EXPECT_EQ(a["recorded"], QJsonValue("2024-01-01T10:00:00Z"));
        EXPECT_EQ(a["time"], QJsonValue("24-01-01 10:00:00"));
        EXPECT_EQ(a["battery"].toDouble(), 12.5);
        // Only the temperature follows the units: -15.2 C × 9/5 + 32 = 4.64 F.
        EXPECT_EQ(a["temperature"].toDouble(), metric ? -15.2 : 4.64);
        EXPECT_EQ(a["output"].toDouble(), 1.2);
        EXPECT_EQ(a["points"].toInteger(), 25);
        EXPECT_EQ(cores[3]["points"].toInteger(), 4);
        EXPECT_EQ(cores[3]["temperature"].toDouble(), metric ? 22.5 : 72.5);

        const QJsonObject undated = cores[0].toObject();
        // A core without a Date number has key -1, a null "recorded" and the text "Unknown Time".
        EXPECT_EQ(undated["key"].toInteger(), -1);
        EXPECT_TRUE(undated["recorded"].isNull());
        EXPECT_EQ(undated["time"], QJsonValue("Unknown Time"));
        EXPECT_FALSE(undated.contains("plot")) << "only with --plot";

        // The quick look of the core with missing readings, in the units asked.
        const double feet = 3.28084;
        const QJsonObject odd = cores[3]["quickLook"].toObject();
        // Point 1 lacks its current and point 2 its position, so 2 of 4 points, 50 %, miss a
        // reading. That is over the 5 % in the reason and sets the "manyMissing" mark.
        EXPECT_EQ(odd["missingCurrent"].toInt(), 1);
        EXPECT_EQ(odd["missingPosition"].toInt(), 1);
        EXPECT_EQ(odd["pointsMissingReading"].toInt(), 2);
        // Missing positions are left out: positions 0, 0.020 and 0.031 give a range of 0 to 0.031
        // and a largest step of 0.020. The currents 2.5, 3.25 and 3.5 give a median of 3.25.
        EXPECT_EQ(odd["positionMin"].toDouble(), 0);
        EXPECT_NEAR(odd["positionMax"].toDouble(), metric ? 0.031 : 0.031 * feet, 1e-6);
        EXPECT_NEAR(odd["largestStep"].toDouble(), metric ? 0.020 : 0.020 * feet, 1e-6);
        EXPECT_EQ(odd["currentMin"].toDouble(), 2.5);
        EXPECT_EQ(odd["currentMedian"].toDouble(), 3.25);
        EXPECT_EQ(odd["currentMax"].toDouble(), 3.5);
        // The positions only rise, so "positionBackwards" is null.
        EXPECT_TRUE(odd["positionBackwards"].isNull());
        EXPECT_EQ(odd["marks"].toArray(), QJsonArray({"manyMissing"}));
        EXPECT_EQ(odd["reasons"].toArray(),
                  QJsonArray({"2 of 4 points (50.0 %) miss a reading; more than 5 % is too many"}));
        // The summary's range follows the units as well: 0.031 m × 3.28084 = 0.1017, printed as
        // 0.102 ft.
        EXPECT_TRUE(odd["summary"].toString().startsWith(
            metric ? "4 points; missing: 1 current, 1 position; position 0.000 to 0.031 m"
                   : "4 points; missing: 1 current, 1 position; position 0.000 to 0.102 ft"))
            << odd["summary"].toString().toStdString();

        // Generated currents repeat every seventh point: no run is long.
        const QJsonObject aLook = cores[1]["quickLook"].toObject();
        EXPECT_EQ(aLook["marks"].toArray(), QJsonArray());
        EXPECT_EQ(aLook["longestEqualRun"]["points"].toInt(), 1);
        EXPECT_EQ(aLook["missingCurrent"].toInt(), 0);
        EXPECT_NEAR(aLook["positionMax"].toDouble(), metric ? 0.264 : 0.264 * feet, 1e-6);
    }
}

// --json prints its document also when the command stops early: the
// downloads up to where it stopped, each that failed with its error, and no
// CSV file named that was not written.
TEST_F(ExportRun, JsonAlsoWhenItStops)
{
    const QString good = Put("good.ecmdump", ExportFixtureDump());
    const QString cut = Put("cut.ecmdump", ExportFixtureCores());
    // Never created, so reading it fails.
    const QString missing = Path("missing.ecmdump");
    const struct
    {
        const char* Name;
        QStringList Files;
        int Code;
        int Reported;       // downloads in the document
        int Failed;         // the one with an error
        bool FailedWasRead; // its cores are known
        QString Error;      // %1: the failed file
    } cases[] = {
        {"not a download",
         {good, missing},
         ExitNotADownload,
         2,
         1,
         false,
         "Cannot open \"%1\": No such file or directory"},
        {"incomplete",
         {cut, good},
         ExitIncomplete,
         2,
         0,
         true,
         "\"%1\" is an incomplete download: it stops before the unit's end line, so its last "
         "core may be cut short. Give --allow-incomplete to export the cores it holds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TExportOptions options = Options(c.Files, Path("out"));
        options.Json = true;
        const TResult result = RunTool(options);
        EXPECT_EQ(result.Code, c.Code);
        // In both cases the failure comes while reading, so no output folder is made.
        EXPECT_FALSE(QFileInfo::exists(Path("out")));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(result.Out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << result.Out.constData();
        EXPECT_EQ(document["program"], QJsonValue("ecm-export 1.1.0"));
        const QJsonArray files = document["files"].toArray();
        ASSERT_EQ(files.size(), c.Reported);
        for (int i = 0; i < c.Reported; ++i) {
            const QJsonObject file = files[i].toObject();
            EXPECT_EQ(file["file"], QJsonValue(c.Files[i]));
            // No core of any reported download has a CSV path, because nothing was written.
            for (const QJsonValue& core : file["cores"].toArray())
                EXPECT_TRUE(core["csv"].isNull());
            if (i != c.Failed) {
                // The download that read well carries no "error" key and all four of its cores.
                EXPECT_FALSE(file.contains("error"));
                EXPECT_EQ(file["cores"].toArray().size(), 4);
                continue;
            }
            EXPECT_EQ(file["error"], QJsonValue(c.Error.arg(c.Files[i])));
            // A download that could not be opened lists no cores, and its "complete" is null. One
            // read but cut short lists its cores with "complete" false.
            EXPECT_EQ(file["cores"].toArray().size(), c.FailedWasRead ? 4 : 0);
            EXPECT_EQ(file["complete"], c.FailedWasRead ? QJsonValue(false) : QJsonValue());
        }
    }

    // Stopped while writing: the download it stopped at says why.
    const QString out = Path("blocked");
    ASSERT_TRUE(QDir().mkdir(out));
    Put("blocked/1704103200-CORE-A", "in the way");
    // The same download twice: writing stops at the first copy's CORE-A, so the second copy is
    // never reported.
    TExportOptions options = Options({good, good}, out);
    options.Json = true;
    const TResult stopped = RunTool(options);
    EXPECT_EQ(stopped.Code, ExitCannotWrite);
    const QJsonArray files = QJsonDocument::fromJson(stopped.Out)["files"].toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0]["error"].toString().startsWith("Cannot create folder"))
        << files[0]["error"].toString().toStdString();
}

// Every figure of the JSON has at most six decimals, in metres as in feet:
// differences of positions carry no binary noise either.
TEST_F(ExportRun, JsonFiguresAreRoundedAlikeInBothUnits)
{
    const QByteArray noisy = "*********************************\r\n"
                             "Name............: NOISY\r\n"
                             "ECM Serial......: ECM03117 (3.02)\r\n"
                             "Date............: 24/01/03 10:00:00 (1704276000)\r\n"
                             "Battery (V).....: 11.9 (1201)\r\n"
                             "Temperature (C).: -15.3 (350)\r\n"
                             "Output (V)......: 2634.6 (8831548)\r\n"
                             "0.100, 0.1, 0, 1, 1\r\n"
                             "0.300, 0.2, 0, 1, 2\r\n"
                             "0.700, 0.2, 0, 1, 3\r\n"
                             "0.600, 0.7, 0, 1, 4\r\n";
    const QString dump = Put("noisy.ecmdump", "\r\n" + noisy + "End of memory!\r\n>");
    // Declared as a std::function first so that the lambda can call itself on nested objects and
    // arrays.
    std::function<void(const QJsonValue&, const QString&)> check;
    int numbers = 0;
    check = [&](const QJsonValue& value, const QString& where) {
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                check(it.value(), where + "." + it.key());
        } else if (value.isArray()) {
            for (const QJsonValue& item : value.toArray())
                check(item, where + "[]");
        } else if (value.isDouble()) {
            ++numbers;
            const double x = value.toDouble();
            // A figure passes only if rounding it to six decimals leaves it the same, so 0.7 -
            // 0.3, which is 0.39999999999999997 in binary, would fail unless rounded.
            EXPECT_EQ(x, std::round(x * 1e6) / 1e6) << where.toStdString();
        }
    };
    for (bool metric : {true, false}) {
        SCOPED_TRACE(metric ? "metric" : "imperial");
        TExportOptions options = Options({dump}, Path(metric ? "m" : "ft"));
        options.Imperial = !metric;
        options.Json = true;
        const TResult result = RunTool(options);
        ASSERT_EQ(result.Code, ExitOk);
        const QJsonObject core =
            QJsonDocument::fromJson(result.Out)["files"][0]["cores"][0].toObject();
        numbers = 0;
        check(core, "core");
        // More than 15 figures shows the walk reached the core's numbers and did not stop early.
        EXPECT_GT(numbers, 15);
        const QJsonObject look = core["quickLook"].toObject();
        // The largest step is 0.3 to 0.7, which is 0.4 m or 0.4 × 3.28084 = 1.312336 ft. The
        // currents 0.1, 0.2, 0.2, 0.7 have a median of 0.2.
        EXPECT_EQ(look["largestStep"].toDouble(), metric ? 0.4 : 1.312336);
        EXPECT_EQ(look["currentMedian"].toDouble(), 0.2);
        // The position goes back after 0.7, from 0.7 to 0.6; 0.7 × 3.28084 = 2.296588 ft.
        EXPECT_EQ(look["positionBackwards"]["from"].toDouble(), metric ? 0.7 : 2.296588);
    }
}

/*
 * Tests for writing cores as CSV files: TECMCore::ExportCsv for one core, and TECMData::ExportAll
 * and ExportSelected for many, each writing into a fresh temporary folder. Each file lands at
 * folder/key-name/time#name.csv. The write time is passed in, so names are fixed and the tests can
 * compare paths, folder listings and exact bytes. Other cases cover cleaning unsafe names, keeping
 * existing files, the per-file report callback, and turning an operating-system failure into an
 * Exception that names the path; ScopedLimit lowers process limits to cause those failures.
 */
#include "model/ECMData.h"

#include "SampleDump.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// Lines end in CRLF: the name, the time, header readings as label,value unit rows, the column
// header, then one row per point.
const QByteArray kCsvMetric = "33R71\r\n"
                              "19-01-14 19:42:58\r\n"
                              "Battery,5.9 V\r\n"
                              "Temperature,12.1 C\r\n"
                              "Output,2634.6 V\r\n"
                              "Position(m),Current(uA)\r\n"
                              "0.000,1.900\r\n"
                              "0.001,1.900\r\n"
                              "0.002,1.900\r\n";

// Imperial changes only the temperature (12.1 C becomes 53.78 F, shown as 53.8), the position
// header and the positions (0.001 and 0.002 m become 0.003 and 0.007 ft).
const QByteArray kCsvImperial = "33R71\r\n"
                                "19-01-14 19:42:58\r\n"
                                "Battery,5.9 V\r\n"
                                "Temperature,53.8 F\r\n"
                                "Output,2634.6 V\r\n"
                                "Position(ft),Current(uA)\r\n"
                                "0.000,1.900\r\n"
                                "0.003,1.900\r\n"
                                "0.007,1.900\r\n";

// 2019-01-23 14:25:30 UTC
constexpr std::time_t kWriteTime = 1548253530;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A fixed marker instead of an empty array, so a missing file can never match an expected
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Hidden and system entries are included, so dot files and dangling links are counted too;
    // folders appear only through the paths of their files.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Works on a copy, so the caller's list stays as it is.
TECMCore makeCore(const QStringList& text)
{
    QStringList lines = text;
    return TECMCore(lines);
}

// Each test gets its own temporary folder, which is removed when the fixture is destroyed.
class Export : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString root() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

TEST_F(Export, WritesTheSampleFileInBothUnits)
{
    const TECMCore core = makeCore(sampleCoreLines());
    // A trailing slash on the folder does not double the separator in the returned path.
    EXPECT_EQ(core.ExportCsv(root() + "/metric", true, kWriteTime),
              root() + "/metric/1547494978-33R71/19-01-23 142530#33R71.csv");
    EXPECT_EQ(core.ExportCsv(root() + "/imperial/", false, kWriteTime),
              root() + "/imperial/1547494978-33R71/19-01-23 142530#33R71.csv");
    EXPECT_EQ(readFile(root() + "/metric/1547494978-33R71/19-01-23 142530#33R71.csv"), kCsvMetric);
    EXPECT_EQ(readFile(root() + "/imperial/1547494978-33R71/19-01-23 142530#33R71.csv"),
              kCsvImperial);
}

TEST_F(Export, NamesComeFromKeyAndName)
{
    // After cleaning, the name appears in both the folder name and the file name. Slashes,
    // backslashes, control characters and "*:<>?| each become '_', so '/etc/x' and '../../x' stay
    // below the root. '..' is kept, since it only appears after the key prefix. An unreadable key
    // becomes -1, and non-ASCII letters pass through.
    const struct
    {
        QStringList core;
        const char* file;
    } cases[] = {
        {coreLines("33R71", "x"), "-1-33R71/19-01-23 142530#33R71.csv"},
        {coreLines("", "5"), "5-/19-01-23 142530#.csv"},
        {coreLines("a/b", "6"), "6-a_b/19-01-23 142530#a_b.csv"},
        {coreLines("..", "7"), "7-../19-01-23 142530#...csv"},
        {coreLines("/etc/x", "8"), "8-_etc_x/19-01-23 142530#_etc_x.csv"},
        {coreLines("../../x", "9"), "9-.._.._x/19-01-23 142530#.._.._x.csv"},
        {coreLines("..\\..\\x", "10"), "10-.._.._x/19-01-23 142530#.._.._x.csv"},
        {coreLines(QString::fromLatin1("c\x01\x1f\x7f\"*:<>?|d"), "11"),
         "11-c__________d/19-01-23 142530#c__________d.csv"},
        {coreLines(QString::fromUtf8("Eis\xC3\xA9"), "12"),
         "12-Eis\xC3\xA9/19-01-23 142530#Eis\xC3\xA9.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        makeCore(c.core).ExportCsv(root(), true, kWriteTime);
    }
    QStringList expected;
    for (const auto& c : cases)
        expected << QString::fromUtf8(c.file);
    expected.sort();
    // Comparing the whole listing also shows that no file was written outside these folders.
    EXPECT_EQ(filesBelow(root()), expected);
}

TEST_F(Export, LongNamesStayWithinFileNameLimits)
{
    const TECMCore core = makeCore(coreLines(QString(1000, u'n'), "5"));
    const QString path = core.ExportCsv(root(), true, kWriteTime);
    // The folder keeps only the first 64 characters of the name, while the CSV's first line holds
    // all 1000.
    EXPECT_EQ(QFileInfo(path).dir().dirName(), "5-" + QString(64, u'n'));
    EXPECT_EQ(readFile(path).left(1001), QByteArray(1000, 'n') + '\r');
}

TEST_F(Export, EmptyPointsAndMissingReadings)
{
    const TECMCore core =
        makeCore(coreLines("m", "5", {"-9999, 1.9, 0, 1, 1", "-9999, -9999, 0, 1, 1"}));
    const QByteArray csv = readFile(core.ExportCsv(root(), false, kWriteTime));
    EXPECT_TRUE(csv.endsWith("Position(ft),Current(uA)\r\n-,1.900\r\n-,-\r\n")) << csv.constData();

    const TECMCore empty = makeCore(coreLines("e", "6", {}));
    EXPECT_TRUE(readFile(empty.ExportCsv(root(), true, kWriteTime))
                    .endsWith("Output,2634.6 V\r\nPosition(m),Current(uA)\r\n"));
}

// Exporting within the same second (or when the clock repeats an hour) must
// never replace a file that is already there.
TEST_F(Export, NeverReplacesAnExistingFile)
{
    const TECMCore core = makeCore(sampleCoreLines());
    const QString folder = root() + "/1547494978-33R71/";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile earlier(folder + "19-01-23 142530#33R71.csv");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier data");
    earlier.close();

    // Numbering starts at 2 and counts up to the first free name, and the earlier file keeps its
    // bytes.
    EXPECT_EQ(core.ExportCsv(root(), true, kWriteTime), folder + "19-01-23 142530#33R71 (2).csv");
    EXPECT_EQ(core.ExportCsv(root(), true, kWriteTime), folder + "19-01-23 142530#33R71 (3).csv");
    EXPECT_EQ(readFile(folder + "19-01-23 142530#33R71.csv"), QByteArray("earlier data"));
    EXPECT_EQ(readFile(folder + "19-01-23 142530#33R71 (2).csv"), kCsvMetric);
    EXPECT_EQ(readFile(folder + "19-01-23 142530#33R71 (3).csv"), kCsvMetric);

    // A dangling link in the file's place is not followed either.
    ASSERT_TRUE(QFile::link(root() + "/outside.csv", folder + "19-01-23 142531#33R71.csv"));
    // The link's name counts as taken, so the export moves to ' (2)' and the link's target is
    // never created.
    EXPECT_EQ(core.ExportCsv(root(), true, kWriteTime + 1),
              folder + "19-01-23 142531#33R71 (2).csv");
    EXPECT_FALSE(QFile::exists(root() + "/outside.csv"));
}

TEST_F(Export, AllAndSelectedInKeyOrder)
{
    TECMData data;
    data.LoadDump(dumpOf({coreLines("c", "3"), coreLines("a", "1"), coreLines("b", "2")}));

    // Unknown keys such as 99 are skipped, and files are written in key order whatever the order
    // of the selection.
    data.ExportSelected(root() + "/sel", {3, 1, 99}, true);
    QStringList selected = filesBelow(root() + "/sel");
    ASSERT_EQ(selected.size(), 2);
    EXPECT_TRUE(selected[0].startsWith("1-a/")) << selected[0].toStdString();
    EXPECT_TRUE(selected[1].startsWith("3-c/")) << selected[1].toStdString();

    data.ExportAll(root() + "/all", false);
    // The back-reference makes the folder's name and the file's name agree.
    const QRegularExpression name(R"(^\d-([abc])/\d\d-\d\d-\d\d \d{6}#\1\.csv$)");
    const QStringList all = filesBelow(root() + "/all");
    ASSERT_EQ(all.size(), 3);
    for (const QString& file : all)
        EXPECT_TRUE(name.match(file).hasMatch()) << file.toStdString();

    data.ExportAll(root() + "/all", false);
    EXPECT_EQ(filesBelow(root() + "/all").size(), 6) << "a second export adds files";

    TECMData none;
    // With nothing to write, no folder is created, not even the target itself.
    none.ExportAll(root() + "/none", true);
    none.ExportSelected(root() + "/none", {}, true);
    data.ExportSelected(root() + "/none", {}, true);
    EXPECT_FALSE(QFileInfo::exists(root() + "/none"));
}

TEST_F(Export, FailureStopsAndKeepsWhatWasWritten)
{
    TECMData data;
    data.LoadDump(dumpOf({coreLines("a", "1"), coreLines("b", "2"), coreLines("c", "3")}));
    // A plain file where the second core's folder belongs.
    QFile blocker(root() + "/2-b");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The export stops at the second core, whose folder cannot be created. The message names that
    // path and adds a reason, the first core's file stays, and the third core is never written.
    try {
        data.ExportAll(root(), true);
        FAIL() << "export succeeded";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot create folder \"" + root() + "/2-b\": "))
            << e.what();
        EXPECT_GT(e.Message().size(),
                  QString("Cannot create folder \"" + root() + "/2-b\": ").size());
    }
    const QStringList files = filesBelow(root());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], "1-a/" + QFileInfo(root() + "/" + files[0]).fileName());
    EXPECT_EQ(files[1], QStringLiteral("2-b"));
    EXPECT_EQ(readFile(root() + "/" + files[0]).left(3), QByteArray("a\r\n"));
}

// Each file is reported as it is written, in key order, with its core; a
// failure leaves the report holding exactly the files that stay.
TEST_F(Export, ReportsEachFileWritten)
{
    TECMData data;
    data.LoadDump(dumpOf({coreLines("c", "3"), coreLines("a", "1"), coreLines("b", "2")}));
    QStringList reported;
    // Records each reported file as key=path relative to the root, so the report can be compared
    // with what is on disk.
    const auto report = [&](const TECMCore& core, const QString& path) {
        reported << QString::number(core.GetTimestamp()) + "=" +
                        QDir(root()).relativeFilePath(path);
    };

    data.ExportSelected(root() + "/sel", {3, 1}, true, report);
    QStringList expected;
    for (const QString& file : filesBelow(root() + "/sel"))
        expected << file.left(1) + "=sel/" + file;
    EXPECT_EQ(reported, expected);

    reported.clear();
    // A plain file at 3-c blocks the last core in key order, so a and b are reported before the
    // throw.
    QFile blocker(root() + "/all/3-c");
    ASSERT_TRUE(QDir().mkpath(root() + "/all"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(data.ExportAll(root() + "/all", false, report), Exception);
    expected.clear();
    for (const QString& file : filesBelow(root() + "/all"))
        if (file != "3-c")
            expected << file.left(1) + "=all/" + file;
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(reported, expected);
}

// Lowers one resource limit of this process for the length of a scope.
class ScopedLimit
{
public:
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise the
    // soft limit back.
    ScopedLimit(int resource, rlim_t soft) : m_resource(resource)
    {
        getrlimit(resource, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        setrlimit(resource, &lowered);
    }
    // Restores the saved limits when the scope ends.
    ~ScopedLimit() { setrlimit(m_resource, &m_saved); }

private:
    int m_resource;
    rlimit m_saved{};
};

TEST_F(Export, OperatingSystemErrorsNameThePath)
{
    // A thousand rows make the file far larger than the 100-byte size limit below.
    const TECMCore core = makeCore(coreLines("big", "5", QStringList(1000, "1.5, 2.5, 0, 1, 1")));
    const QString file = root() + "/5-big/19-01-23 142530#big.csv";
    // Each case expects the exact text: the action that failed, the quoted path and the system's
    // reason. A 300-character folder name exceeds the length allowed for one name. Allowing no
    // open files makes creating the file fail. A 100-byte size limit makes a write fail part way
    // through.
    const struct
    {
        const char* what;
        QString folder;
        int resource;
        rlim_t limit;
        QString message;
    } cases[] = {
        {"folder name too long", root() + "/" + QString(300, u'd'), -1, 0,
         "Cannot create folder \"" + root() + "/" + QString(300, u'd') +
             "/5-big\": File name too long"},
        {"no file handle left", root(), RLIMIT_NOFILE, 0,
         "Cannot create file \"" + file + "\": Too many open files"},
        {"disk full part way", root(), RLIMIT_FSIZE, 100,
         "Cannot write file \"" + file + "\": File too large"},
    };
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; while the
    // signal is ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer runtime needs file handles of its own to check a
        // virtual call; without any it reports a fault that is not there.
        if (c.resource == RLIMIT_NOFILE)
            continue;
#endif
        QString message;
        try {
            // The limit lives inside the try block, so unwinding lifts it before the catch runs
            // and the checks below see normal limits.
            std::optional<ScopedLimit> limit;
            if (c.resource >= 0)
                limit.emplace(c.resource, c.limit);
            core.ExportCsv(c.folder, true, kWriteTime);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(QFileInfo::exists(file)) << "no partial file is left";
    }
    std::signal(SIGXFSZ, oldHandler);
    // An empty folder is an error too.
    EXPECT_THROW(core.ExportCsv(QString(), true, kWriteTime), Exception);
}

} // namespace

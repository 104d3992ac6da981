// The built ecm-export as a script runs it: without a display, what it prints
// and the exit code of each outcome.
#include "fixtures/ProcessRunner.h"

#include "ExportFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QtEndian>
#include <csignal>
#include <sys/resource.h>

namespace {

using TResult = TProcessResult;

TResult RunProgram(const QStringList& arguments,
                   const QProcessEnvironment& environment = WithoutDisplay(),
                   const QString& folder = QString())
{
    return RunProcess(QStringLiteral(ECM_EXPORT_PROGRAM), arguments, environment, folder);
}

class Program : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Put(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(WriteFixtureFile(Path(name), bytes));
        return Path(name);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Program, AnswersAndExportsWithoutADisplay)
{
    const QString download = Put("d.ecmdump", ExportFixtureDump());
    QProcessEnvironment missingPlatform = WithoutDisplay();
    // A platform that does not exist ends any program that opens one.
    missingPlatform.insert("QT_QPA_PLATFORM", "no-such-platform");
    int run = 0;
    for (const QProcessEnvironment& environment : {WithoutDisplay(), missingPlatform}) {
        const TResult version = RunProgram({"--version"}, environment);
        EXPECT_EQ(version.ExitCode, 0);
        EXPECT_EQ(version.Out, QByteArray("ecm-export 1.1.0\n"));
        EXPECT_EQ(version.Err, QByteArray());

        const TResult help = RunProgram({"--help"}, environment);
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_TRUE(help.Out.startsWith("Usage: ecm-export [options] FILE.ecmdump...\n"))
            << help.Out.constData();
        EXPECT_EQ(help.Err, QByteArray());

        // Without --out the core folders go in the current folder, and the
        // lines name them from there.
        const QString folder = Path(QString::number(run++));
        ASSERT_TRUE(QDir().mkdir(folder));
        const TResult exported = RunProgram({download}, environment, folder);
        EXPECT_EQ(exported.ExitCode, 0) << exported.Err.constData();
        EXPECT_EQ(exported.Err, QByteArray());
        QStringList expected;
        for (const auto& [path, bytes] : FilesBelow(folder))
            expected << "./" + path;
        EXPECT_EQ(expected.size(), 4);
        EXPECT_EQ(QString::fromUtf8(exported.Out), expected.join('\n') + '\n');
    }
}

TEST_F(Program, ExitCodeTellsWhatWentWrong)
{
    const QString good = Put("good.ecmdump", ExportFixtureDump());
    const QString cut = Put("cut.ecmdump", ExportFixtureCores());
    const QString text = Put("notes.txt", "no cores here\n");
    const QString plain = Put("plain", "a file, not a folder");
    const QString out = Path("out");
    const struct
    {
        QStringList Arguments;
        int ExitCode;
        QString Err; // the first line of standard error
        int Lines;   // on standard output
    } cases[] = {
        {{"-o", out, good}, 0, "", 4},
        {{"-o", out, "--allow-incomplete", cut, good}, 0, "", 8},
        {{}, 2, "ecm-export: No download given: name one or more .ecmdump files.", 0},
        {{"--plot-all", good}, 2, "ecm-export: Unknown option 'plot-all'.", 0},
        {{"-o", out, good, Path("missing.ecmdump")},
         3,
         "ecm-export: Cannot open \"" + Path("missing.ecmdump") + "\": No such file or directory",
         0},
        {{"-o", out, m_dir.path()},
         3,
         "ecm-export: \"" + m_dir.path() + "\" is a folder, not an ECM download.",
         0},
        {{"-o", out, text},
         3,
         "ecm-export: \"" + text + "\" is not an ECM download: no core could be read from it.",
         0},
        {{"-o", out, good, cut},
         4,
         "ecm-export: \"" + cut +
             "\" is an incomplete download: it stops before the unit's end "
             "line, so its last core may be cut short. Give "
             "--allow-incomplete to export the cores it holds.",
         0},
        {{"-o", plain, good},
         5,
         "ecm-export: Cannot create folder \"" + plain + "/-1-NODATE\": Not a directory",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const TResult result = RunProgram(c.Arguments);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        EXPECT_EQ(QString::fromLocal8Bit(result.Err).section('\n', 0, 0), c.Err);
        EXPECT_EQ(result.Out.count('\n'), c.Lines) << result.Out.constData();
    }
    EXPECT_EQ(FilesBelow(out).size(), 12u);
}

// Plots are drawn with no display, even where the environment names a
// platform that needs one, beside their CSV files and in the format asked;
// like the CSV files they never replace a file.
TEST_F(Program, PlotsBesideTheCsvFilesWithoutADisplay)
{
    const QString download = Put("d.ecmdump", ExportFixtureDump());
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("XDG_RUNTIME_DIR");
    const struct
    {
        QString Format;
        QByteArray Start; // of every file of the format
    } formats[] = {{"png", "\x89PNG\r\n\x1a\n"}, {"svg", "<?xml"}, {"pdf", "%PDF-"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.Format.toStdString());
        const QString out = Path(f.Format);
        const TResult result = RunProgram({"--plot", f.Format, "-o", out, download}, environment);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Err, QByteArray());
        const QStringList lines = QString::fromUtf8(result.Out).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4);
        for (const QString& line : lines) {
            const QStringList paths = line.split('\t');
            ASSERT_EQ(paths.size(), 2) << line.toStdString();
            EXPECT_TRUE(QFileInfo(paths[0]).isFile());
            EXPECT_EQ(paths[1], paths[0].chopped(3) + f.Format);
            const QByteArray plot = ReadFixtureFile(paths[1]);
            EXPECT_GT(plot.size(), 1000);
            EXPECT_TRUE(plot.startsWith(f.Start)) << plot.left(16).toHex().constData();
            if (f.Format == "png") {
                // The size a plot file has unless asked otherwise.
                EXPECT_EQ(qFromBigEndian<quint32>(plot.constData() + 16), 1200u);
                EXPECT_EQ(qFromBigEndian<quint32>(plot.constData() + 20), 600u);
            }
            if (f.Format == "svg") {
                EXPECT_TRUE(plot.contains("<svg"));
            }
        }
        EXPECT_EQ(FilesBelow(out).size(), 8u);
    }

    // Plot names that are taken, for every second the run may take: the
    // plots go beside them under numbered names.
    const QString out = Path("taken");
    const QString folder = out + "/1704103200-CORE-A/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second < 60; ++second)
        ASSERT_TRUE(WriteFixtureFile(
            folder + now.addSecs(second).toString("yy-MM-dd hhmmss") + "#CORE-A.png", "mine"));
    const std::map<QString, QByteArray> before = FilesBelow(out);
    const TResult taken = RunProgram({"--plot", "png", "--json", "-o", out, download});
    EXPECT_EQ(taken.ExitCode, 0) << taken.Err.constData();
    const std::map<QString, QByteArray> after = FilesBelow(out);
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(after.at(path), QByteArray("mine")) << path.toStdString();
    EXPECT_EQ(after.size(), before.size() + 8);

    const QJsonArray cores = QJsonDocument::fromJson(taken.Out)["files"][0]["cores"].toArray();
    ASSERT_EQ(cores.size(), 4);
    for (const QJsonValue& core : cores) {
        const QString csv = core["csv"].toString();
        const QString plot = core["plot"].toString();
        EXPECT_TRUE(QFileInfo(csv).isFile()) << csv.toStdString();
        const QString expected = core["name"] == QJsonValue("CORE-A") ? csv.chopped(4) + " (2).png"
                                                                      : csv.chopped(3) + "png";
        EXPECT_EQ(plot, expected);
        EXPECT_TRUE(ReadFixtureFile(plot).startsWith("\x89PNG"));
    }
}

// A plot that cannot be written stops the export like a CSV file that cannot:
// the CSV file written just before it is still printed, and no part of the
// plot is left.
TEST_F(Program, PlotThatCannotBeWrittenStopsTheExport)
{
    const QString download = Put("d.ecmdump", ExportFixtureDump());
    const QString out = Path("out");
    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    // Files of up to 8 KB: room for a small core's CSV file, not for a plot.
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(ECM_EXPORT_PROGRAM), {"--plot", "png", "-o", out, download});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 5);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(out + "/-1-NODATE/")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains('\t'));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // Qt's image writer may say its own word first.
    EXPECT_TRUE(
        err.contains(QRegularExpression("^ecm-export: Cannot draw the plot beside \"" +
                                            QRegularExpression::escape(lines[0]) + "\": .+$",
                                        QRegularExpression::MultilineOption)))
        << err.toStdString();
    EXPECT_TRUE(err.endsWith("ecm-export: stopped while exporting \"" + download +
                             "\"; the CSV file written before stays.\n"))
        << err.toStdString();
    const std::map<QString, QByteArray> files = FilesBelow(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(out + "/" + files.begin()->first, lines[0]);
}

// Under a file size limit (ulimit -f) a CSV file that cannot be written
// whole stops the export with its exit code and message, as a full disk
// does, instead of SIGXFSZ killing the program without a word.
TEST_F(Program, FileSizeLimitStopsTheExportWithItsMessage)
{
    const QString download = Put("d.ecmdump", ExportFixtureDump());
    const QString out = Path("out");
    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(ECM_EXPORT_PROGRAM), {"-o", out, download});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 5);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.startsWith("ecm-export: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("File too large")) << err.toStdString();
}

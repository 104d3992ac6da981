// The built ecm-export as a script runs it: without a display, what it prints
// and the exit code of each outcome.
#include "ExportFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TResult
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// No window system at all: no display, no platform chosen.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

TResult RunProgram(const QStringList& arguments,
                   const QProcessEnvironment& environment = WithoutDisplay(),
                   const QString& folder = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ECM_EXPORT_PROGRAM), arguments);
    TResult result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.ExitCode = process.exitCode();
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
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

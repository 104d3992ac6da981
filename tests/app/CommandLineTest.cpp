/*
 * Tests the command-line parser through a table of argument lists, each checked for the action,
 * port, simulator flag, files and printed text that ParseCommandLine gives. Further tests check
 * what the help text names and hides, tie the printed version to the main window's, and check
 * FinishCommandLine's exit codes and what it writes to stdout and stderr.
 */
#include "app/CommandLine.h"

#include "ui/main/fMain.h"

#include <gtest/gtest.h>

namespace {

using TAction = TCommandLine::TAction;

// One row per argument list. Text is matched with contains, so an empty Text accepts any output;
// Run rows are also checked to print nothing at all.
struct TCase
{
    QStringList Arguments; // after the program's name
    TAction Action;
    QString Port;
    bool Simulator;
    QStringList Files;
    QString Text; // contained in the printed text
};

} // namespace

TEST(CommandLine, ReadsEachOption)
{
    const std::vector<TCase> cases{
        {{}, TAction::Run, {}, false, {}, {}},
        {{"--port", "/dev/ttyUSB1"}, TAction::Run, "/dev/ttyUSB1", false, {}, {}},
        {{"--port=ttyACM0"}, TAction::Run, "ttyACM0", false, {}, {}},
        {{"--simulator"}, TAction::Run, {}, true, {}, {}},
        {{"2024-01.ecmdump"}, TAction::Run, {}, false, {"2024-01.ecmdump"}, {}},
        {{"a.ecmdump", "--port", "ttyUSB0", "b.ecmdump"},
         TAction::Run,
         "ttyUSB0",
         false,
         {"a.ecmdump", "b.ecmdump"},
         {}},
        {{"--", "--odd name.ecmdump"}, TAction::Run, {}, false, {"--odd name.ecmdump"}, {}},
        // Qt's own options pass on to the application object.
        {{"-platform", "offscreen", "-style", "Fusion", "-reverse", "--simulator"},
         TAction::Run,
         {},
         true,
         {},
         {}},
        {{"--version"}, TAction::Version, {}, false, {}, "ecm 1.1.0\n"},
        {{"-v"}, TAction::Version, {}, false, {}, "ecm 1.1.0\n"},
        {{"--help"}, TAction::Help, {}, false, {}, "Usage: ecm [options] [file.ecmdump...]\n"},
        {{"-h", "--port", "x"}, TAction::Help, {}, false, {}, "--simulator"},
        {{"--bogus"}, TAction::Fail, {}, false, {}, "Unknown option 'bogus'"},
        {{"--port"}, TAction::Fail, {}, false, {}, "Missing value after '--port'"},
        {{"--port="}, TAction::Fail, {}, false, {}, "--port needs the path of a serial port"},
        {{"--port", "ttyUSB0", "--simulator"},
         TAction::Fail,
         {},
         false,
         {},
         "--port and --simulator cannot be used together"},
    };
    for (const TCase& c : cases) {
        // The joined arguments appear in any failure message, showing which row failed.
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        // The rows leave out the program's name, so one is put first as the full argument list has
        // it.
        const TCommandLine line = ParseCommandLine(QStringList{"/usr/bin/ecm"} + c.Arguments);
        EXPECT_EQ(line.Action, c.Action);
        EXPECT_EQ(line.Port, c.Port);
        EXPECT_EQ(line.Simulator, c.Simulator);
        EXPECT_EQ(line.Files, c.Files);
        EXPECT_TRUE(line.Text.contains(c.Text)) << line.Text.toStdString();
        // Whatever its message, every failure must start with "ecm: " and end with the hint to run
        // --help.
        if (c.Action == TAction::Fail) {
            EXPECT_TRUE(line.Text.startsWith("ecm: ") && line.Text.endsWith("Try 'ecm --help'.\n"))
                << line.Text.toStdString();
        }
        if (c.Action == TAction::Run) {
            EXPECT_TRUE(line.Text.isEmpty());
        }
    }
}

TEST(CommandLine, HelpNamesTheOptionsAndHidesQtOnes)
{
    // The help must name the program's four options, yet none of the listed words, even though the
    // table above shows the Qt options are accepted.
    const QString help = ParseCommandLine({"ecm", "--help"}).Text;
    for (const char* shown : {"--help", "--version", "--port <path>", "--simulator"})
        EXPECT_TRUE(help.contains(shown)) << shown;
    for (const char* hidden : {"platform", "style", "help-all", "<executable_name>"})
        EXPECT_FALSE(help.contains(hidden)) << hidden;
}

// The version the program prints is the one its window shows.
TEST(CommandLine, VersionIsTheWindowsVersion)
{
    // The window's Version string, less its first character, must follow "ecm " in the printed
    // version.
    EXPECT_EQ("ecm " + TFormECMMain::Version.mid(1), ProgramVersionText());
}

TEST(CommandLine, ResultsEndWithTheirExitCodes)
{
    // Both streams are captured before the calls, so the output of the two calls is compared whole
    // below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(FinishCommandLine(ParseCommandLine({"ecm", "--version"})), 0);
    EXPECT_EQ(FinishCommandLine(ParseCommandLine({"ecm", "--nope"})), 2);
    // --version writes only to stdout and exits 0; the unknown option writes only to stderr and
    // exits 2, with its message ending in a period before the help hint.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ecm 1.1.0\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ecm: Unknown option 'nope'.\nTry 'ecm --help'.\n");
}

/*
 * Drives ParseExportCommandLine with argument lists and checks the chosen action, the printed text
 * and, for a run, each option. Options and files may come in any order, and --help and --version
 * win over anything else given. A failure prints one message framed by the program's name and a
 * pointer to --help. A second test reads the help text for every option, the output rules and each
 * exit code.
 */
#include "cli/ExportCommandLine.h"
#include "cli/ExitCodes.h"

#include <gtest/gtest.h>

namespace {

using TAction = TExportCommandLine::TAction;

struct TCase
{
    QStringList Arguments; // after the program's name
    TAction Action;
    TExportOptions Options; // compared for Run
    QString Text;           // contained in the printed text
};

// Builds the options a run should produce. The output folder defaults to "." when --out is not
// given.
TExportOptions Files(const QStringList& files, QString out = ".")
{
    TExportOptions options;
    options.Files = files;
    options.OutFolder = std::move(out);
    return options;
}

} // namespace

TEST(ExportCommandLine, ReadsEachOption)
{
    TExportOptions all = Files({"a.ecmdump", "b c.ecmdump"}, "/data/out");
    all.Imperial = true;
    all.Json = true;
    all.AllowIncomplete = true;
    TExportOptions svg = Files({"a.ecmdump"});
    svg.Plot = TPlotFormat::Svg;
    TExportOptions pdf = Files({"a.ecmdump"});
    pdf.Plot = TPlotFormat::Pdf;
    TExportOptions png = Files({"a.ecmdump"});
    png.Plot = TPlotFormat::Png;
    // Both full-option cases list the same settings in different orders and must reach the same
    // options. --plot accepts either letter case, and -- ends option parsing, so later words are
    // files even when they start with dashes.
    const std::vector<TCase> cases{
        {{"a.ecmdump"}, TAction::Run, Files({"a.ecmdump"}), {}},
        {{"--imperial", "--json", "--allow-incomplete", "--out", "/data/out", "a.ecmdump",
          "b c.ecmdump"},
         TAction::Run,
         all,
         {}},
        {{"a.ecmdump", "--json", "-o", "/data/out", "--imperial", "b c.ecmdump",
          "--allow-incomplete"},
         TAction::Run,
         all,
         {}},
        {{"--out=rel/dir", "a.ecmdump"}, TAction::Run, Files({"a.ecmdump"}, "rel/dir"), {}},
        {{"--plot", "svg", "a.ecmdump"}, TAction::Run, svg, {}},
        {{"a.ecmdump", "--plot=PDF"}, TAction::Run, pdf, {}},
        {{"--plot", "png", "a.ecmdump"}, TAction::Run, png, {}},
        {{"--", "--odd.ecmdump", "-o"}, TAction::Run, Files({"--odd.ecmdump", "-o"}), {}},
        {{"--version"}, TAction::Version, {}, "ecm-export 1.1.0\n"},
        {{"-v", "x"}, TAction::Version, {}, "ecm-export 1.1.0\n"},
        {{"--help"}, TAction::Help, {}, "Usage: ecm-export [options] FILE.ecmdump...\n"},
        {{"-h", "a.ecmdump"}, TAction::Help, {}, "Exit status:"},
        {{}, TAction::Fail, {}, "No download given"},
        {{"--json"}, TAction::Fail, {}, "No download given"},
        {{"--bogus", "a.ecmdump"}, TAction::Fail, {}, "Unknown option 'bogus'"},
        {{"a.ecmdump", "--out"}, TAction::Fail, {}, "Missing value after '--out'"},
        {{"--out=", "a.ecmdump"}, TAction::Fail, {}, "--out needs a folder"},
        {{"--plot", "jpg", "a.ecmdump"},
         TAction::Fail,
         {},
         "--plot takes png, svg or pdf, not 'jpg'"},
        {{"--plot=x/y.png", "a.ecmdump"}, TAction::Fail, {}, "--plot takes png, svg or pdf"},
        {{"a.ecmdump", "--plot"}, TAction::Fail, {}, "Missing value after '--plot'"},
        {{"a.ecmdump", ""}, TAction::Fail, {}, "An empty file name was given"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const TExportCommandLine line =
            ParseExportCommandLine(QStringList{"/usr/bin/ecm-export"} + c.Arguments);
        EXPECT_EQ(line.Action, c.Action);
        EXPECT_TRUE(line.Text.contains(c.Text)) << line.Text.toStdString();
        // Every failure text starts with the program name and ends by pointing to --help, whatever
        // message lies between.
        if (c.Action == TAction::Fail) {
            EXPECT_TRUE(line.Text.startsWith("ecm-export: ") &&
                        line.Text.endsWith("\nTry 'ecm-export --help'.\n"))
                << line.Text.toStdString();
        }
        if (c.Action == TAction::Run) {
            // A run prints nothing. Its options are then compared one field at a time.
            EXPECT_TRUE(line.Text.isEmpty());
            EXPECT_EQ(line.Options.Files, c.Options.Files);
            EXPECT_EQ(line.Options.OutFolder, c.Options.OutFolder);
            EXPECT_EQ(line.Options.Imperial, c.Options.Imperial);
            EXPECT_EQ(line.Options.Json, c.Options.Json);
            EXPECT_EQ(line.Options.AllowIncomplete, c.Options.AllowIncomplete);
            EXPECT_EQ(line.Options.Plot, c.Options.Plot);
        }
    }
}

// A script's author reads the options, where the files go and what each exit
// code means from --help alone.
TEST(ExportCommandLine, HelpTellsOptionsOutputAndExitCodes)
{
    const QString help = ParseExportCommandLine({"ecm-export", "--help"}).Text;
    for (const char* shown :
         {"--imperial", "--out <dir>", "--plot <format>", "(png, svg or", "--json",
          "--allow-incomplete", "--help", "--version", "the current folder",
          "No file is ever replaced", "one line per core written"})
        EXPECT_TRUE(help.contains(QLatin1StringView(shown))) << shown;
    // Each exit code must appear as its own indented entry: a newline, two spaces, the number and
    // two spaces.
    for (int code :
         {ExitOk, ExitFailure, ExitUsage, ExitNotADownload, ExitIncomplete, ExitCannotWrite})
        EXPECT_TRUE(help.contains(QStringLiteral("\n  %1  ").arg(code))) << code;
    // No template placeholder may remain in the printed help.
    EXPECT_FALSE(help.contains("<executable_name>"));
}

/*
 * Turns the ecm-export arguments into a TExportCommandLine. It carries either the export options
 * for a run or text to print for help, the version or a usage fault. ParseExportCommandLine lets
 * QCommandLineParser read the options, then checks what the parser cannot: the plot format, the
 * options tied to --record, the step's range and the file names. FinishExportCommandLine prints
 * that text to the right stream and maps the action to an exit code from cli/ExitCodes.h,
 * returning ExitOk for a run.
 */
#include "cli/ExportCommandLine.h"

#include "cli/ExitCodes.h"

#include "platform/NumberConvert.h"
#include "record/BoreholeRecord.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cstdio>

namespace {

const QString ProgramName = QStringLiteral("ecm-export");

// Appended after the parser's own help text, so the option list comes first and this explanation
// after it.
const char* const HelpEnd = R"text(
Each core of each download becomes a new CSV file, exactly as the window's
Export Data writes it: in the folder <key>-<name> under the output folder,
named after the local time of writing. No file is ever replaced: a name that
is taken gets " (2)", " (3)", ... Every download is read before anything is
written, so a bad one leaves no files behind.

A plot is named as its CSV file with the format's suffix; it is drawn without
a window or a display.

Output: one line per core written, the path of its CSV file (with --plot, a
tab and the path of its plot follow). With --json, one JSON document instead:
{"program", "units", "files": [{"file", "complete", "lines", "cores": [{"name",
"key", "recorded", "time", "points", "csv", "plot", "quickLook", ...}]}]};
ecm-export(1) describes every key. Messages go to standard error.

With --record, the cores of all the downloads become one record of the
borehole instead: each core named in the depth log (a CSV file of
"name,top_depth_m[,bottom_depth_m]" lines) is placed at its depth, where two
cover the same depth the newer is used, and the points are resampled to one
median current per step. Two new files go into the output folder, "<yy-mm-dd
hhmmss> record.csv" (depth_m, current_uA, points, core) and "... peaks.csv",
each starting with "#" lines that say how it was made and from what; their
paths are printed, and with --plot a plot of the record beside the first.
Cores without a depth are named on standard error and left out.

Exit status:
  0  every core of every download was written
  1  any other failure, such as output that cannot be printed
  2  the command line is wrong
  3  a file is not a download (missing, a folder, unreadable, or no core can be
     read from it); nothing is written
  4  a download is incomplete and --allow-incomplete was not given; nothing is
     written
  5  a folder or file cannot be written; the files written before it stay and
     were printed
With --record, 1 also stands for a depth log that cannot be read; nothing is
written.
)text";

// Every usage fault is worded the same way. The fault "--out needs a folder." becomes "ecm-export:
// --out needs a folder." followed by a line pointing to --help.
TExportCommandLine failed(const QString& fault)
{
    TExportCommandLine line;
    line.Action = TExportCommandLine::TAction::Fail;
    line.Text = ProgramName + QStringLiteral(": ") + fault + QStringLiteral("\nTry '") +
                ProgramName + QStringLiteral(" --help'.\n");
    return line;
}

} // namespace

QString ExportVersionText()
{
    return ProgramName + u' ' + QStringLiteral(ECM_VERSION_TEXT);
}

TExportCommandLine ParseExportCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Exports the cores of saved ECM downloads (.ecmdump files) to CSV files."));
    const QCommandLineOption imperial(
        QStringLiteral("imperial"),
        QStringLiteral("Positions in feet and temperatures in degrees Fahrenheit (default: "
                       "metres and degrees Celsius)."));
    const QCommandLineOption out(
        {QStringLiteral("o"), QStringLiteral("out")},
        QStringLiteral("Put the core folders in <dir>, made if missing (default: the current "
                       "folder)."),
        QStringLiteral("dir"));
    const QCommandLineOption plot(
        QStringLiteral("plot"),
        QStringLiteral("Also draw a plot of each core, as <format> (png, svg or pdf), beside its "
                       "CSV file."),
        QStringLiteral("format"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Print the cores, their files and their quick-look figures as JSON."));
    const QCommandLineOption allowIncomplete(
        QStringLiteral("allow-incomplete"),
        QStringLiteral("Also export downloads that stopped before the unit's end line; their last "
                       "core may be cut short."));
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Write one record of the borehole from all the cores, placed by the depth "
                       "log, and its peaks, instead of a CSV file per core."));
    const QCommandLineOption depthLog(
        QStringLiteral("depth-log"),
        QStringLiteral("With --record: the depth log, a CSV file of name,top_depth_m[,"
                       "bottom_depth_m] lines."),
        QStringLiteral("file"));
    const QCommandLineOption step(
        QStringLiteral("step"),
        QStringLiteral("With --record: the record's step in metres (default: 0.01)."),
        QStringLiteral("metres"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    parser.addOptions(
        {imperial, out, plot, json, allowIncomplete, record, depthLog, step, help, version});
    parser.addPositionalArgument(QStringLiteral("FILE.ecmdump"),
                                 QStringLiteral("Saved downloads to export."),
                                 QStringLiteral("FILE.ecmdump..."));

    // Uses parse rather than process, so the parser itself never prints or exits, and every
    // outcome comes back in the returned value.
    const bool parsed = parser.parse(arguments);
    TExportCommandLine line;
    // Help and version are honoured only when parsing succeeded, and help is checked before
    // version. So "--help --version" prints help, while "--help --bogus" reports the unknown
    // option.
    if (parsed && parser.isSet(help)) {
        // Without an application object the parser cannot name the program.
        line.Text = parser.helpText() + QString::fromLatin1(HelpEnd);
        line.Text.replace(QStringLiteral("<executable_name>"), ProgramName);
        line.Action = TExportCommandLine::TAction::Help;
        return line;
    }
    if (parsed && parser.isSet(version)) {
        line.Action = TExportCommandLine::TAction::Version;
        line.Text = ExportVersionText() + u'\n';
        return line;
    }
    if (!parsed)
        return failed(parser.errorText());
    // An option value given as empty text is accepted by the parser, so it is refused here.
    if (parser.isSet(out) && parser.value(out).isEmpty())
        return failed(QStringLiteral("--out needs a folder."));
    std::optional<TPlotFormat> plotFormat;
    if (parser.isSet(plot)) {
        // The value is lower-cased before the comparison, so "PNG" picks Png. A value matching no
        // suffix leaves plotFormat empty and fails just below.
        for (TPlotFormat format : {TPlotFormat::Png, TPlotFormat::Svg, TPlotFormat::Pdf}) {
            if (parser.value(plot).toLower() == PlotFormatSuffix(format))
                plotFormat = format;
        }
        if (!plotFormat)
            return failed(
                QStringLiteral("--plot takes png, svg or pdf, not '%1'.").arg(parser.value(plot)));
    }
    // The default step stays whenever --step is absent, with or without --record.
    double recordStep = 0.01;
    if (parser.isSet(record)) {
        if (!parser.isSet(depthLog) || parser.value(depthLog).isEmpty())
            return failed(QStringLiteral("--record needs --depth-log and a depth log file."));
        if (parser.isSet(imperial))
            return failed(QStringLiteral("--record writes metres; --imperial cannot be given "
                                         "with it."));
        if (parser.isSet(json))
            return failed(QStringLiteral("--json cannot be given with --record."));
        // The step must parse with "." as the decimal point and lie within the finest and coarsest
        // record steps. The negated range test also rejects NaN, for which both comparisons are
        // false.
        if (parser.isSet(step) &&
            (!TryStrToFloat(parser.value(step), u'.', recordStep) ||
             !(recordStep >= kFinestRecordStep && recordStep <= kCoarsestRecordStep)))
            return failed(QStringLiteral("--step takes metres from 0.0001 to 10, not '%1'.")
                              .arg(parser.value(step)));
    } else if (parser.isSet(depthLog) || parser.isSet(step)) {
        // Without --record, the options that only serve it are refused instead of ignored.
        return failed(QStringLiteral("--depth-log and --step go with --record."));
    }
    if (parser.positionalArguments().isEmpty())
        return failed(QStringLiteral("No download given: name one or more .ecmdump files."));
    // An empty positional argument is refused apart from the no-file case, since it names no file.
    if (parser.positionalArguments().contains(QString()))
        return failed(QStringLiteral("An empty file name was given."));

    TExportOptions& options = line.Options;
    options.Imperial = parser.isSet(imperial);
    if (parser.isSet(out))
        options.OutFolder = parser.value(out);
    options.Plot = plotFormat;
    options.Json = parser.isSet(json);
    options.AllowIncomplete = parser.isSet(allowIncomplete);
    options.Files = parser.positionalArguments();
    options.Record = parser.isSet(record);
    // Left empty when --depth-log was not given, as value returns empty text for an unset option.
    options.DepthLog = parser.value(depthLog);
    options.RecordStep = recordStep;
    return line;
}

// Prints only for help, version and a fault. Help and version go to standard output and return
// ExitFailure when the flush fails, so a closed or full output is reported. A fault goes to
// standard error with ExitUsage.
int FinishExportCommandLine(const TExportCommandLine& line)
{
    // Converted to the local 8-bit encoding once, for whichever stream the action picks.
    const QByteArray text = line.Text.toLocal8Bit();
    switch (line.Action) {
    case TExportCommandLine::TAction::Help:
    case TExportCommandLine::TAction::Version:
        std::fputs(text.constData(), stdout);
        return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
    case TExportCommandLine::TAction::Fail:
        std::fputs(text.constData(), stderr);
        return ExitUsage;
    // A run prints nothing here, and its ExitOk only means the command line needs no output.
    case TExportCommandLine::TAction::Run:
        break;
    }
    return ExitOk;
}

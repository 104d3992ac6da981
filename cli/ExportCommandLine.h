#pragma once

#include "plot/PlotFile.h"

#include <QString>
#include <QStringList>
#include <optional>

// What ecm-export is asked to do.
struct TExportOptions
{
    // Feet and degrees Fahrenheit instead of metres and degrees Celsius.
    bool Imperial = false;
    // The folder the core folders go in; relative to the current folder.
    QString OutFolder = QStringLiteral(".");
    // A plot of each core beside its CSV file, in this format.
    std::optional<TPlotFormat> Plot;
    // The cores and their figures as one JSON document instead of one line per core.
    bool Json = false;
    // Export the cores of a download that stopped before its end line.
    bool AllowIncomplete = false;
    QStringList Files;
    // One borehole record of all the downloads' cores instead of a CSV file
    // per core: placed by the depth log, resampled at RecordStep metres.
    bool Record = false;
    QString DepthLog;
    double RecordStep = 0.01;
    // Downloads are read twice once this many lines are held from the first
    // reading, so that a season of downloads does not fill the memory.
    qint64 KeptLines = 1'000'000;
};

struct TExportCommandLine
{
    enum class TAction
    {
        Run,     // export Options.Files
        Help,    // print Text and end
        Version, // print Text and end
        Fail     // print Text as an error and end
    };

    TAction Action = TAction::Run;
    QString Text;
    TExportOptions Options;
};

// The tool's name and version as --version prints them.
QString ExportVersionText();

// Reads the options from arguments (the first is the program); needs no
// application object.
TExportCommandLine ParseExportCommandLine(const QStringList& arguments);

// Prints the text of a Help, Version or Fail result where it belongs and
// returns the exit code (0, or ExitUsage for a fault).
int FinishExportCommandLine(const TExportCommandLine& line);

#pragma once

#include "cli/ExportCommandLine.h"

class QIODevice;

// One run of ecm-export: reads every download first, so that a bad one stops
// the run before anything is written; then exports each download's cores
// through the same code as the window's Export Data, printing one line per
// core to `out` as its file is written (or, with Json, one document at the
// end, of the downloads the export reached). Messages go to `err`. Returns
// the exit code (TExitCode).
int RunExport(const TExportOptions& options, QIODevice& out, QIODevice& err);

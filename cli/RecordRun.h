#pragma once

#include "cli/ExportCommandLine.h"

class QIODevice;

// ecm-export --record: reads the depth log and every download first, so that
// a bad one stops the run before anything is written; then writes the record
// and its peaks as two new CSV files and prints their paths to `out`.
// Messages (cores without a depth, what the record holds) go to `err`.
// Returns the exit code (TExitCode).
int RunRecordExport(const TExportOptions& options, QIODevice& out, QIODevice& err);

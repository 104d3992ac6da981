#pragma once

#include "record/BoreholeRecord.h"
#include "record/RecordPeaks.h"

#include <QByteArray>
#include <QString>
#include <ctime>
#include <vector>

// What a record's files are made of.
struct TRecordExport
{
    const std::vector<TRecordMeasurement>* Measurements = nullptr;
    const TBoreholeRecord* Record = nullptr;
    // Its settings are the ones the files state.
    const TRecordPeaks* Peaks = nullptr;
    // The program and its version, as the files name their maker.
    QString Program;
    // Measurements left out because another download held the same one.
    size_t Repeated = 0;
};

// Lines starting with "#" first: the program, units, step, peak settings,
// each download and each core placed with its depths and trims, the
// overlaps, the uncovered depths and the cores without a depth. UTF-8, CR LF.

// "depth_m,current_uA,points,core": one row per step, gaps included (no
// current, 0 points, no core); the depth is the step's centre.
QByteArray RecordCsvText(const TRecordExport& record);

// "top_m,bottom_m,max_depth_m,max_current_uA,ratio,cores": one row per peak,
// the cores it lies in separated by ";".
QByteArray PeaksCsvText(const TRecordExport& record);

struct TRecordFiles
{
    QString Record;
    QString Peaks;
};

// Writes both into `folder` (made if missing) as "<yy-mm-dd hhmmss> record.csv"
// and "... peaks.csv" after the local time of writing, " (2)", " (3)", ...
// when a name is taken: never replacing a file. Raises Exception naming the
// file; a record file already written stays.
TRecordFiles WriteRecordFiles(const QString& folder, const TRecordExport& record,
                              std::time_t writeTime);

#pragma once

#include <QJsonObject>
#include <QString>

class TECMCore;
struct TQuickLook;
struct TSavedDownload;

// The JSON that ecm-export --json prints: what a script needs of each core
// without reading its CSV file. Numbers are in the units of the export,
// rounded to six decimals in either unit.

// {"position": "m" or "ft", "current": "uA", "temperature": "C" or "F", "voltage": "V"}
QJsonObject UnitsReport(bool metric);

// One core: name, key, recorded (UTC, ISO 8601; null without a readable
// time), time (as in the CSV file), battery, temperature, output, points,
// quickLook; "csv" is the file written, null when none was.
QJsonObject CoreReport(const TECMCore& core, bool metric, const QString& csvPath);

// The quick-look figures of a core; points are counted from 1, as the
// reasons name them, and a figure over readings that are all missing is null.
QJsonObject QuickLookReport(const TQuickLook& look, bool metric);

// One download: file (as named), complete, lines, and "cores" left empty for
// the caller to fill.
QJsonObject DownloadReport(const QString& file, const TSavedDownload& saved);
// A download that could not be read: file, error, no cores, and null for
// what is not known of it.
QJsonObject FailedDownloadReport(const QString& file, const QString& error);

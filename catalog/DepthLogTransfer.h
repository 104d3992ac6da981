#pragma once

#include "catalog/DepthLogRow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The depth log's CSV files and its name rule over the catalogue's rows: the
// one place the season window reaches them through. The rules themselves are
// the record's (record/DepthLogCsv, record/NameRule).

// Reads "name,top_depth_m[,bottom_depth_m]" lines, depths in metres with ".";
// a header line, empty lines and lines starting with "#" are skipped, a name
// may be quoted. Raises Exception naming the file and the line for anything
// else: a missing name or depth, a number that is not one, a bottom above the
// top, a name given twice, more than three fields.
std::vector<TDepthLogRow> ReadDepthLogCsvRows(const QString& path);
std::vector<TDepthLogRow> ParseDepthLogCsvRows(const QString& text);

// UTF-8, CR LF, a header line; a bottom depth where the row has a length.
QByteArray DepthLogCsvRowsText(const std::vector<TDepthLogRow>& rows);

// Takes the top depths and lengths of `imported`: names the log holds keep
// their direction, trims and note; other names are added.
std::vector<TDepthLogRow> MergeDepthLogRows(std::vector<TDepthLogRow> rows,
                                            const std::vector<TDepthLogRow>& imported);

// For teams that number their sections: top depth = number x section length
// + offset. The pattern is matched against the whole name without regard to
// case: "#" stands for the number, "*" for any text, the rest for itself.
struct TDepthNameRule
{
    QString pattern = QStringLiteral("*#");
    double sectionLength = 1.0;
    double offset = 0.0;
};

// The top depth the rule gives a name; nothing when the name does not match.
// Raises Exception for a pattern without exactly one "#".
std::optional<double> DepthNameRuleTop(const TDepthNameRule& rule, const QString& name);

// Sets the top depth of each name the rule matches, adding a row for a name
// the log does not hold. Returns the names filled.
QStringList ApplyDepthNameRule(std::vector<TDepthLogRow>& rows, const QStringList& names,
                               const TDepthNameRule& rule);

#include "catalog/DepthLogTransfer.h"

#include "record/DepthLogCsv.h"
#include "record/NameRule.h"

#include <algorithm>

// The catalogue keeps the depth log as rows; the rules of its files and of
// the name rule are the record's, taken through these conversions.
namespace {

TDepthLogEntry toEntry(const TDepthLogRow& row)
{
    TDepthLogEntry entry;
    entry.CoreName = row.name;
    entry.TopDepth = row.topDepthM;
    entry.Direction = row.direction == TDepthLogRow::TDirection::Up ? TWandDirection::Up
                                                                    : TWandDirection::Down;
    entry.Length = row.lengthM;
    entry.TrimTopMm = row.trimTopMm;
    entry.TrimBottomMm = row.trimBottomMm;
    entry.Note = row.note;
    return entry;
}

TDepthLogRow toRow(const TDepthLogEntry& entry)
{
    TDepthLogRow row;
    row.name = entry.CoreName;
    row.topDepthM = entry.TopDepth;
    row.direction = entry.Direction == TWandDirection::Up ? TDepthLogRow::TDirection::Up
                                                          : TDepthLogRow::TDirection::Down;
    row.lengthM = entry.Length;
    row.trimTopMm = entry.TrimTopMm;
    row.trimBottomMm = entry.TrimBottomMm;
    row.note = entry.Note;
    return row;
}

TDepthLog toLog(const std::vector<TDepthLogRow>& rows)
{
    TDepthLog log;
    log.reserve(rows.size());
    std::transform(rows.begin(), rows.end(), std::back_inserter(log), toEntry);
    return log;
}

std::vector<TDepthLogRow> toRows(const TDepthLog& log)
{
    std::vector<TDepthLogRow> rows;
    rows.reserve(log.size());
    std::transform(log.begin(), log.end(), std::back_inserter(rows), toRow);
    return rows;
}

TNameRule toRule(const TDepthNameRule& rule)
{
    TNameRule nameRule;
    nameRule.Pattern = rule.pattern;
    nameRule.SectionLength = rule.sectionLength;
    nameRule.Offset = rule.offset;
    return nameRule;
}

} // namespace

std::vector<TDepthLogRow> ParseDepthLogCsvRows(const QString& text)
{
    return toRows(ParseDepthLogCsv(text));
}

std::vector<TDepthLogRow> ReadDepthLogCsvRows(const QString& path)
{
    return toRows(ReadDepthLogCsv(path));
}

QByteArray DepthLogCsvRowsText(const std::vector<TDepthLogRow>& rows)
{
    return DepthLogCsvText(toLog(rows));
}

std::vector<TDepthLogRow> MergeDepthLogRows(std::vector<TDepthLogRow> rows,
                                            const std::vector<TDepthLogRow>& imported)
{
    TDepthLog log = toLog(rows);
    MergeDepthLog(log, toLog(imported));
    return toRows(log);
}

std::optional<double> DepthNameRuleTop(const TDepthNameRule& rule, const QString& name)
{
    return NameRuleTopDepth(toRule(rule), name);
}

QStringList ApplyDepthNameRule(std::vector<TDepthLogRow>& rows, const QStringList& names,
                               const TDepthNameRule& rule)
{
    TDepthLog log = toLog(rows);
    const QStringList filled = ApplyNameRule(log, names, toRule(rule));
    rows = toRows(log);
    return filled;
}

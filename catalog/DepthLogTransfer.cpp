#include "catalog/DepthLogTransfer.h"

#include "catalog/SeasonRecord.h"
#include "record/DepthLogCsv.h"
#include "record/NameRule.h"

#include <algorithm>

// The catalogue keeps the depth log as rows; the rules of its files and of
// the name rule are the record's, taken through DepthLogOfRows and back.
namespace {

TDepthLogRow toRow(const TDepthLogEntry& entry)
{
    TDepthLogRow row;
    row.CoreName = entry.CoreName;
    row.TopDepth = entry.TopDepth;
    row.Direction =
        entry.Direction == TWandDirection::Up ? TWandDirection::Up : TWandDirection::Down;
    row.Length = entry.Length;
    row.TrimTopMm = entry.TrimTopMm;
    row.TrimBottomMm = entry.TrimBottomMm;
    row.Note = entry.Note;
    return row;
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
    return DepthLogCsvText(DepthLogOfRows(rows));
}

std::vector<TDepthLogRow> MergeDepthLogRows(std::vector<TDepthLogRow> rows,
                                            const std::vector<TDepthLogRow>& imported)
{
    TDepthLog log = DepthLogOfRows(rows);
    MergeDepthLog(log, DepthLogOfRows(imported));
    return toRows(log);
}

std::optional<double> DepthNameRuleTop(const TDepthNameRule& rule, const QString& name)
{
    return NameRuleTopDepth(toRule(rule), name);
}

QStringList ApplyDepthNameRule(std::vector<TDepthLogRow>& rows, const QStringList& names,
                               const TDepthNameRule& rule)
{
    TDepthLog log = DepthLogOfRows(rows);
    const QStringList filled = ApplyNameRule(log, names, toRule(rule));
    rows = toRows(log);
    return filled;
}

/*
 * Hands the catalogue's rows to the record's CSV and name-rule functions unchanged, because
 * TDepthLogRow is the record's own entry type. Only the name rule needs converting, copying
 * TDepthNameRule's three fields into a TNameRule.
 */
#include "catalog/DepthLogTransfer.h"

#include "catalog/SeasonRecord.h"
#include "record/DepthLogCsv.h"
#include "record/NameRule.h"

// The catalogue's depth log rows are the record's own entries: the rules of
// its files and of the name rule are the record's.
namespace {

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
    return ParseDepthLogCsv(text);
}

std::vector<TDepthLogRow> ReadDepthLogCsvRows(const QString& path)
{
    return ReadDepthLogCsv(path);
}

QByteArray DepthLogCsvRowsText(const std::vector<TDepthLogRow>& rows)
{
    return DepthLogCsvText(rows);
}

// Takes the rows by value so that MergeDepthLog can change this copy in place and return it,
// leaving the caller's vector as it was.
std::vector<TDepthLogRow> MergeDepthLogRows(std::vector<TDepthLogRow> rows,
                                            const std::vector<TDepthLogRow>& imported)
{
    MergeDepthLog(rows, imported);
    return rows;
}

std::optional<double> DepthNameRuleTop(const TDepthNameRule& rule, const QString& name)
{
    return NameRuleTopDepth(toRule(rule), name);
}

QStringList ApplyDepthNameRule(std::vector<TDepthLogRow>& rows, const QStringList& names,
                               const TDepthNameRule& rule)
{
    return ApplyNameRule(rows, names, toRule(rule));
}

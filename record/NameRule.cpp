/*
 * Reads a section number out of a core name and turns it into a top depth of number × section
 * length + offset. patternExpression checks the rule and translates its pattern into an anchored,
 * case-insensitive regular expression whose one capture is the digits. topDepth matches one name
 * against that expression. ApplyNameRule builds the expression once, so a bad rule raises before
 * the log is touched, and then writes each matching name's depth.
 */
#include "record/NameRule.h"

#include "platform/Exception.h"
#include "platform/NumberConvert.h"

#include <QRegularExpression>
#include <cmath>

namespace {

QRegularExpression patternExpression(const TNameRule& rule)
{
    const QString& pattern = rule.Pattern;
    // Sections of no length would put every matching core at one depth.
    if (!(rule.SectionLength > 0) || !std::isfinite(rule.SectionLength) ||
        !std::isfinite(rule.Offset))
        throw Exception(QStringLiteral("The name rule needs a section length above 0 m"));
    if (pattern.count(u'#') != 1)
        throw Exception(
            QStringLiteral("The name rule \"%1\" needs one \"#\" where the number stands")
                .arg(pattern));
    QString expression = QStringLiteral("^");
    for (const QChar c : pattern) {
        if (c == u'#')
            expression += QStringLiteral("(\\d+)");
        else if (c == u'*')
            expression += QStringLiteral(".*?");
        else
            expression += QRegularExpression::escape(QString(c));
    }
    expression += u'$';
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
}

std::optional<double> topDepth(const QRegularExpression& expression, const TNameRule& rule,
                               const QString& name)
{
    const QRegularExpressionMatch match = expression.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    double number = 0;
    if (!TryStrToFloat(match.captured(1), u'.', number))
        return std::nullopt;
    // With section length 0.5 and offset 100, "Core 12" gives 12 × 0.5 + 100 = 106 m.
    return number * rule.SectionLength + rule.Offset;
}

} // namespace

std::optional<double> NameRuleTopDepth(const TNameRule& rule, const QString& name)
{
    return topDepth(patternExpression(rule), rule, name);
}

QStringList ApplyNameRule(TDepthLog& log, const QStringList& names, const TNameRule& rule)
{
    const QRegularExpression expression = patternExpression(rule);
    QStringList filled;
    for (const QString& name : names) {
        const std::optional<double> top = topDepth(expression, rule, name);
        if (!top)
            continue;
        if (TDepthLogEntry* entry = FindDepthLogEntry(log, name)) {
            entry->TopDepth = *top;
        } else {
            TDepthLogEntry added;
            added.CoreName = name;
            added.TopDepth = *top;
            log.push_back(std::move(added));
        }
        // A name listed twice in names is filled twice and returned twice.
        filled.append(name);
    }
    return filled;
}

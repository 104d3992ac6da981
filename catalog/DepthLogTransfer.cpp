#include "catalog/DepthLogTransfer.h"

#include "platform/Exception.h"
#include "platform/NumberConvert.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace {

// Fields of one CSV line; a quoted field keeps its commas, "" is a quote.
QStringList SplitCsvLine(const QString& line, bool& ok)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    ok = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
        } else if (c == u',') {
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    ok = !quoted;
    fields << field.trimmed();
    return fields;
}

QString CsvName(const QString& name)
{
    if (!name.contains(u',') && !name.contains(u'"') && name.trimmed() == name)
        return name;
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Number(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

std::vector<TDepthLogRow> ParseDepthLogCsvRows(const QString& text)
{
    std::vector<TDepthLogRow> rows;
    std::set<QString> names;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const auto fail = [&](const QString& why) {
            return Exception(QStringLiteral("Line %1 of the depth log: %2").arg(i + 1).arg(why));
        };
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        bool ok = true;
        const QStringList fields = SplitCsvLine(line, ok);
        if (!ok)
            throw fail(QStringLiteral("a quote is not closed"));
        double top = 0;
        if (rows.empty() && names.empty() && fields.size() >= 2 &&
            !TryStrToFloat(fields[1], u'.', top))
            continue; // the header line
        if (fields.size() > 3)
            throw fail(QStringLiteral("more than three fields"));
        if (fields.size() < 2 || fields[0].isEmpty() || fields[1].isEmpty())
            throw fail(QStringLiteral("a core name and a top depth are needed"));
        if (!TryStrToFloat(fields[1], u'.', top))
            throw fail(QStringLiteral("'%1' is not a depth").arg(fields[1]));
        TDepthLogRow row;
        row.name = fields[0];
        row.topDepthM = top;
        if (fields.size() == 3 && !fields[2].isEmpty()) {
            double bottom = 0;
            if (!TryStrToFloat(fields[2], u'.', bottom))
                throw fail(QStringLiteral("'%1' is not a depth").arg(fields[2]));
            if (bottom < top)
                throw fail(QStringLiteral("the bottom lies above the top"));
            row.lengthM = bottom - top;
        }
        if (!names.insert(row.name).second)
            throw fail(QStringLiteral("\"%1\" is given twice").arg(row.name));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TDepthLogRow> ReadDepthLogCsvRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
    try {
        return ParseDepthLogCsvRows(QString::fromUtf8(file.readAll()));
    } catch (const Exception& error) {
        throw Exception(QStringLiteral("\"%1\": %2").arg(path, error.Message()));
    }
}

QByteArray DepthLogCsvRowsText(const std::vector<TDepthLogRow>& rows)
{
    QString text = QStringLiteral("name,top_depth_m,bottom_depth_m\r\n");
    for (const TDepthLogRow& row : rows) {
        text += CsvName(row.name) + u',' + Number(row.topDepthM);
        if (row.lengthM)
            text += u',' + Number(row.topDepthM + *row.lengthM);
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

std::vector<TDepthLogRow> MergeDepthLogRows(std::vector<TDepthLogRow> rows,
                                            const std::vector<TDepthLogRow>& imported)
{
    for (const TDepthLogRow& in : imported) {
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const TDepthLogRow& row) { return row.name == in.name; });
        if (it == rows.end()) {
            rows.push_back(in);
            continue;
        }
        it->topDepthM = in.topDepthM;
        it->lengthM = in.lengthM;
    }
    return rows;
}

std::optional<double> DepthNameRuleTop(const TDepthNameRule& rule, const QString& name)
{
    if (rule.pattern.count(u'#') != 1)
        throw Exception(QStringLiteral("A name rule needs exactly one \"#\" for the section "
                                       "number."));
    QString expression;
    for (const QChar c : rule.pattern) {
        if (c == u'#')
            expression += QStringLiteral("(\\d+)");
        else if (c == u'*')
            expression += QStringLiteral(".*?");
        else
            expression += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression regex(QRegularExpression::anchoredPattern(expression),
                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = regex.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    double number = 0;
    if (!TryStrToFloat(match.captured(1), u'.', number))
        return std::nullopt;
    return number * rule.sectionLength + rule.offset;
}

QStringList ApplyDepthNameRule(std::vector<TDepthLogRow>& rows, const QStringList& names,
                               const TDepthNameRule& rule)
{
    QStringList filled;
    for (const QString& name : names) {
        const std::optional<double> top = DepthNameRuleTop(rule, name);
        if (!top)
            continue;
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const TDepthLogRow& row) { return row.name == name; });
        if (it == rows.end()) {
            TDepthLogRow row;
            row.name = name;
            rows.push_back(row);
            it = std::prev(rows.end());
        }
        it->topDepthM = *top;
        filled << name;
    }
    return filled;
}

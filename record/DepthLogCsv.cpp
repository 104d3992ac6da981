#include "record/DepthLogCsv.h"

#include "platform/Exception.h"
#include "platform/FileSync.h"
#include "platform/NumberConvert.h"
#include "record/RecordText.h"

#include <QFile>
#include <QStringList>
#include <cmath>
#include <set>

namespace {

[[noreturn]] void fail(int line, const QString& reason)
{
    throw Exception(QStringLiteral("Depth log line %1: %2").arg(line).arg(reason));
}

// Fields of one line; quotes as in RFC 4180, within the line.
QStringList splitFields(const QString& line, int lineNumber)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == u',') {
            fields.append(wasQuoted ? field : field.trimmed());
            field.clear();
            wasQuoted = false;
        } else if (wasQuoted) {
            if (!c.isSpace())
                fail(lineNumber, QStringLiteral("text after a quoted field"));
        } else {
            field += c;
        }
    }
    if (quoted)
        fail(lineNumber, QStringLiteral("a quote is not closed"));
    fields.append(wasQuoted ? field : field.trimmed());
    return fields;
}

bool readDepth(const QString& text, double& value)
{
    return TryStrToFloat(text, u'.', value) && IsLoggableDepth(value);
}

// A first line whose depth field is no number at all is the header; "nan"
// and "inf" are depths typed wrong, not a header.
bool isHeader(const QStringList& fields)
{
    if (fields.size() < 2)
        return true;
    QString depth = fields[1].trimmed().toLower();
    if (depth.startsWith(u'+') || depth.startsWith(u'-'))
        depth.remove(0, 1);
    if (depth == QLatin1String("nan") || depth.startsWith(QLatin1String("inf")))
        return false;
    double value = 0;
    return !TryStrToFloat(fields[1], u'.', value);
}

QString quoted(const QString& name)
{
    if (!name.contains(u',') && !name.contains(u'"') && name.trimmed() == name)
        return name;
    QString text = name;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// The shortest bottom depth text that reads back as a length equal to the
// entry's: top + length may be a bit off the depth it was read from.
QString bottomText(double top, double length)
{
    const double sum = top + length;
    QString best;
    double candidate = sum;
    double below = sum;
    for (int i = 0; i < 4; ++i) {
        for (double value : {candidate, below}) {
            const QString text = ShortestNumberText(value);
            double back = 0;
            if (readDepth(text, back) && back - top == length &&
                (best.isEmpty() || text.size() < best.size()))
                best = text;
        }
        candidate = std::nextafter(candidate, INFINITY);
        below = std::nextafter(below, -INFINITY);
    }
    return best.isEmpty() ? ShortestNumberText(sum) : best;
}

} // namespace

TDepthLog ParseDepthLogCsv(const QString& text)
{
    TDepthLog log;
    std::set<QString> names;
    // Line ends of any system: LF, CR LF, or CR alone (old Mac programs).
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const int number = int(i + 1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        const QStringList fields = splitFields(line, number);
        double top = 0;
        const bool header = first && isHeader(fields);
        first = false;
        if (header)
            continue;
        // A spreadsheet set to another country's list separator writes
        // "B-0;1,5": read as it stands, that is core "B-0;1" at 5 m.
        if (fields[0].contains(u';') && !line.trimmed().startsWith(u'"'))
            fail(number, QStringLiteral("the columns are separated by \";\": a depth log has "
                                        "\",\" between its columns and \".\" as its decimal "
                                        "point"));
        if (fields.size() > 3)
            fail(number, QStringLiteral("more than name, top depth and bottom depth"));
        if (fields[0].isEmpty())
            fail(number, QStringLiteral("no core name"));
        if (fields.size() < 2 || fields[1].isEmpty())
            fail(number, QStringLiteral("no top depth for \"%1\"").arg(fields[0]));
        if (!readDepth(fields[1], top))
            fail(number, QStringLiteral("\"%1\" is not a depth in metres (at most %2 m)")
                             .arg(fields[1])
                             .arg(kDeepestLoggedDepth));
        TDepthLogEntry entry;
        entry.CoreName = fields[0];
        entry.TopDepth = top;
        if (fields.size() == 3 && !fields[2].isEmpty()) {
            double bottom = 0;
            if (!readDepth(fields[2], bottom))
                fail(number, QStringLiteral("\"%1\" is not a depth in metres").arg(fields[2]));
            if (bottom < top)
                fail(number, QStringLiteral("the bottom depth %1 m lies above the top depth %2 m")
                                 .arg(fields[2], fields[1]));
            entry.Length = bottom - top;
        }
        if (!names.insert(entry.CoreName).second)
            fail(number, QStringLiteral("\"%1\" is in the log twice").arg(entry.CoreName));
        log.push_back(std::move(entry));
    }
    return log;
}

QByteArray DepthLogCsvText(const TDepthLog& log)
{
    QString text = QStringLiteral("name,top_depth_m,bottom_depth_m\r\n");
    for (const TDepthLogEntry& entry : log) {
        // The bottom depth is the optional third field, left out without a length.
        text += quoted(entry.CoreName) + u',' + ShortestNumberText(entry.TopDepth);
        if (entry.Length)
            text += u',' + bottomText(entry.TopDepth, *entry.Length);
        text += QLatin1StringView("\r\n");
    }
    return text.toUtf8();
}

TDepthLog ReadDepthLogCsv(const QString& path)
{
    // Only a plain file of a log's size: a pipe would hang the reader and a
    // device such as /dev/zero would fill the memory.
    QFile file;
    QString error;
    const auto cannot = [&path](const QString& why) {
        return Exception(QStringLiteral("Cannot read the depth log \"%1\": %2").arg(path, why));
    };
    switch (OpenPlainFile(path, MaxDepthLogBytes, file, error)) {
    case TPlainFileOpen::Opened:
        break;
    case TPlainFileOpen::Failed:
        throw cannot(error);
    case TPlainFileOpen::Folder:
        throw cannot(QStringLiteral("it is a folder"));
    case TPlainFileOpen::NotAFile:
        throw cannot(QStringLiteral("it is not a file"));
    case TPlainFileOpen::TooLarge:
        throw cannot(QStringLiteral("it is larger than %1 MB").arg(MaxDepthLogBytes >> 20));
    }
    // The size was checked on opening; a file that grows since is cut here.
    const QByteArray bytes = file.read(MaxDepthLogBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw cannot(file.errorString());
    if (bytes.size() > MaxDepthLogBytes)
        throw cannot(QStringLiteral("it is larger than %1 MB").arg(MaxDepthLogBytes >> 20));
    try {
        return ParseDepthLogCsv(QString::fromUtf8(bytes));
    } catch (const Exception& error) {
        throw Exception(QStringLiteral("\"%1\": %2").arg(path, error.Message()));
    }
}

void MergeDepthLog(TDepthLog& log, const TDepthLog& imported)
{
    for (const TDepthLogEntry& entry : imported) {
        if (TDepthLogEntry* known = FindDepthLogEntry(log, entry.CoreName)) {
            known->TopDepth = entry.TopDepth;
            known->Length = entry.Length;
        } else {
            log.push_back(entry);
        }
    }
}

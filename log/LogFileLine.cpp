/*
 * Turns a queued log line into the text written to its file. A plain line comes out as its trimmed
 * text plus CR LF. A trace or level line gets a head first: the local timestamp, the tick
 * milliseconds, '#' and a source part, padded with spaces to 45 characters, then the level tag
 * (level lines only) and the text. The constructors record the wall clock and the tick remainder
 * when the line is made; local time, separators and padding are worked out only in ToText.
 */
#include "log/LogFileLine.h"

#include "platform/LocalTime.h"
#include "platform/LocaleFormat.h"

#include <QByteArray>
#include <algorithm>
#include <ctime>

namespace {

// The tick counter's milliseconds, which need not match the clock's.
std::int32_t TickRemainder()
{
    using namespace std::chrono;
    // The result is 0 to 999 and comes from steady_clock, so it is not the fraction of the
    // system_clock second printed beside it.
    const auto ticks = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::int32_t>(ticks % 1000);
}

// Removes characters of value 0x20 or less from both ends.
QString Trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Stops when begin meets end, so an all-blank text gives an empty string rather than running
    // past the other end.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

void AppendDigits(QString& out, long long value, int width)
{
    // The sign goes before the padding: -5 with width 3 gives "-005". Digits wider than width are
    // never cut.
    if (value < 0) {
        out += u'-';
        value = -value;
    }
    const QString digits = QString::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += u'0';
    out += digits;
}

// "yy/mm/dd hh:nn:ss" in local time.
void AppendTimestamp(QString& out, TLogFileLine::TTimestamp stamp, QChar dateSep, QChar timeSep)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(stamp);
    std::tm local{};
    ToLocalTime(seconds, local);
    // tm_year counts from 1900, so 124 gives "24"; tm_mon starts at 0, hence the +1.
    AppendDigits(out, local.tm_year % 100, 2);
    out += dateSep;
    AppendDigits(out, local.tm_mon + 1, 2);
    out += dateSep;
    AppendDigits(out, local.tm_mday, 2);
    out += u' ';
    AppendDigits(out, local.tm_hour, 2);
    out += timeSep;
    AppendDigits(out, local.tm_min, 2);
    out += timeSep;
    AppendDigits(out, local.tm_sec, 2);
}

// The file name without folder and extension, cut to 13 characters.
QString ShortSourceName(const QString& source)
{
    QString name = source;
    // Either separator counts, so a path in either style is cut at its last folder separator; max
    // keeps -1 when neither is present.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    qsizetype length = std::min<qsizetype>(name.size(), 13);
    // When the 13th character is the first half of a surrogate pair, the name is cut at 12 so no
    // half character is returned. Example: "src/log/LogFile.cpp" gives "LogFile".
    if (length > 0 && length < name.size() && name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

// A trace source from its second byte on, at most 20 bytes; a character
// that does not fit whole is left out rather than cut in two.
QString TraceSourceName(const QString& source)
{
    const QByteArray bytes = source.toUtf8();
    qsizetype begin = 1;
    // Skipping the continuation bytes after index 1 drops the whole first character, even a
    // multi-byte one.
    while (begin < bytes.size() && (static_cast<unsigned char>(bytes.at(begin)) & 0xC0) == 0x80)
        ++begin;
    qsizetype end = std::min<qsizetype>(bytes.size(), begin + 20);
    // If the byte just past the 20-byte window is a continuation byte, the window ends inside a
    // character, so end moves back to that character's start.
    while (end > begin && end < bytes.size() &&
           (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return begin < end ? QString::fromUtf8(bytes.mid(begin, end - begin)) : QString();
}

} // namespace

QString LogLevelTag(TLogLevel level)
{
    switch (level) {
    case llError:
        return QStringLiteral(":Erro:");
    case llWarning:
        return QStringLiteral(":Warn:");
    case llInfo:
        return QStringLiteral(":Info:");
    case llVerbose:
        return QStringLiteral(":Verb:");
    case llDebug:
        return QStringLiteral(":Debu:");
    case llAll:
        return QStringLiteral(":All!:");
    case llNoLevel:
    case llNoLine:
        return QString();
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral(":");
}

TLogFileLine::TLogFileLine() : Timestamp(std::chrono::system_clock::now()) {}

// Timestamp stays at the clock's epoch and Milliseconds at 0; ToText returns before reading them
// for a plain line.
TLogFileLine::TLogFileLine(QString text)
    : Text(std::move(text)), LineNumber(PlainLineNumber), Level(llNoLevel)
{
}

TLogFileLine::TLogFileLine(QString text, QString functionName)
    : Text(std::move(text)), Source(std::move(functionName)), LineNumber(TraceLineNumber),
      Timestamp(std::chrono::system_clock::now()), Milliseconds(TickRemainder()), Level(llNoLevel)
{
}

TLogFileLine::TLogFileLine(QString text, QString sourceName, std::int32_t lineNumber,
                           TLogLevel level)
    : Text(std::move(text)), Source(std::move(sourceName)), LineNumber(lineNumber),
      Timestamp(std::chrono::system_clock::now()), Milliseconds(TickRemainder()), Level(level)
{
}

QString TLogFileLine::ToText(QChar dateSeparator, QChar timeSeparator) const
{
    // Width the head is padded to before the tag. Example: a 17-character timestamp, ".042", "#",
    // "(00123)" and "LogFile" make 36 characters, so 9 spaces follow. A longer head is neither
    // padded nor cut.
    static constexpr qsizetype HeadWidth = 45;
    const QString text = Trimmed(Text);
    if (LineNumber == PlainLineNumber)
        return text + QStringLiteral("\r\n");

    QString line;
    // The 8 covers a 6-character level tag and CR LF.
    line.reserve(HeadWidth + 8 + text.size());
    AppendTimestamp(line, Timestamp, dateSeparator, timeSeparator);
    line += u'.';
    AppendDigits(line, Milliseconds, 3);
    line += u'#';
    if (LineNumber == TraceLineNumber) {
        line += TraceSourceName(Source);
    } else {
        line += u'(';
        // Five digits are a minimum; a larger line number widens the head.
        AppendDigits(line, LineNumber, 5);
        line += u')';
        line += ShortSourceName(Source);
    }
    if (line.size() < HeadWidth)
        line += QString(HeadWidth - line.size(), u' ');
    // Trace lines carry no tag; for other lines llNoLevel yields an empty one.
    if (LineNumber != TraceLineNumber)
        line += LogLevelTag(Level);
    line += text;
    line += QStringLiteral("\r\n");
    return line;
}

QString TLogFileLine::ToText() const
{
    return ToText(UserDateSeparator(), UserTimeSeparator());
}

#pragma once

#include <QChar>
#include <QString>
#include <chrono>
#include <cstdint>

// Severity of a log line; a line of level L is queued when L <= the writer's level.
enum TLogLevel : std::uint16_t
{
    llError = 0,
    llWarning = 1,
    llInfo = 2,
    llVerbose = 3,
    llDebug = 4,
    llAll = 5,
    llNoLevel = 6, // plain and trace lines: no tag
    llNoLine = 7   // the writer's working line holds nothing
};

// One line on its way through a writer's queue. Copyable; the text is kept as
// given and rendered (ToText) only on the writer's thread.
struct TLogFileLine
{
    using TTimestamp = std::chrono::system_clock::time_point;

    // Empty working line.
    TLogFileLine();
    // Plain line: written as it is, without a head.
    explicit TLogFileLine(QString text);
    // Trace line, stamped now; the source is the calling function's name.
    TLogFileLine(QString text, QString functionName);
    // Level line, stamped now; the source is the caller's source file name.
    TLogFileLine(QString text, QString sourceName, std::int32_t lineNumber, TLogLevel level);

    // The final text of the line, CR LF included, with the given date and
    // time separators standing for "/" and ":".
    QString ToText(QChar dateSeparator, QChar timeSeparator) const;
    // The same with the user's regional separators.
    QString ToText() const;

    static constexpr std::int32_t PlainLineNumber = -1;
    static constexpr std::int32_t TraceLineNumber = -2;

    QString Text;
    QString Source;
    std::int32_t LineNumber = 0;
    TTimestamp Timestamp{};        // local time is derived when the line is rendered
    std::int32_t Milliseconds = 0; // tick count modulo 1000, not the clock's milliseconds
    TLogLevel Level = llNoLine;
};

// The tag written for a level (":Info:"), empty for llNoLevel and llNoLine.
QString LogLevelTag(TLogLevel level);

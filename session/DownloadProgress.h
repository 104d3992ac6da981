#pragma once

#include "link/ECMCommunicator.h"
#include "model/ECMData.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>

// Follows a memory download line by line: counts the lines and cores that
// arrived and hands the count to a display function at most once an
// interval, slow enough for a person to read and for the window to cost next
// to nothing. Each line is read into the given collection as it arrives, so
// that a large memory is not parsed in long stretches. Knows whether the
// unit sent anything at all, so a silent unit is not taken for an empty
// memory.
class TDownloadProgress
{
public:
    using TShow = std::function<void(const QString& text)>;

    static constexpr std::chrono::milliseconds ShowInterval{250};

    TDownloadProgress(TShow show, TECMData& data,
                      std::chrono::milliseconds interval = ShowInterval);

    // One received line, trimmed; the line that ends the dump included.
    void LineReceived(const QString& line);

    // Lines kept so far (not empty, not the end of the dump).
    int64_t Lines() const { return m_lines; }
    // Cores begun so far: each starts after a line of "**".
    int64_t Cores() const { return m_cores; }
    // The unit sent at least one line.
    bool Answered() const { return m_answered; }
    // The serial its first core names: the unit that is really on the line,
    // whichever unit was connected. Empty until a core header came.
    const QString& UnitSerial() const { return m_unitSerial; }
    static QString UnitSerialOfHeader(const QString& line);

    // Reads the last core; the collection then holds what loading the whole
    // dump at once would give.
    void Finish();

    static QString Text(int64_t lines, int64_t cores);
    // What the operator is told about a download that did not complete: why
    // it ended, how much of the memory arrived, and that nothing shown changed.
    QString FailureText(const TDownloadResult& result) const;

private:
    using TClock = std::chrono::steady_clock;

    TShow m_show;
    TECMDumpReader m_reader;
    std::chrono::milliseconds m_interval;
    TClock::time_point m_lastShown;
    int64_t m_lines = 0;
    int64_t m_cores = 0;
    bool m_answered = false;
    QString m_unitSerial;
};

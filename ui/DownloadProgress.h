#pragma once

#include "model/ECMData.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>

// Follows a memory download line by line: counts the lines and cores that
// arrived and, at most once an interval, hands the count to a display
// function, which also lets the window repaint. Each core is read into the
// given collection as soon as the next one begins, so that a large memory is
// not parsed in one long stretch at the end. Knows whether the unit sent
// anything at all, so a silent unit is not taken for an empty memory.
class TDownloadProgress
{
public:
    using TShow = std::function<void(const QString& text)>;

    TDownloadProgress(TShow show, TECMData& data,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(15));

    // One received line, trimmed; the line that ends the dump included.
    void LineReceived(const QString& line);

    // Lines kept so far (not empty, not the end of the dump).
    int64_t Lines() const { return m_lines; }
    // Cores begun so far: each starts after a line of "**".
    int64_t Cores() const { return m_cores; }
    // The unit sent at least one line.
    bool Answered() const { return m_answered; }

    // Reads the last core; the collection then holds what loading the whole
    // dump at once would give.
    void Finish();

    static QString Text(int64_t lines, int64_t cores);

private:
    using TClock = std::chrono::steady_clock;

    TShow m_show;
    TECMDumpReader m_reader;
    std::chrono::milliseconds m_interval;
    TClock::time_point m_lastShown;
    int64_t m_lines = 0;
    int64_t m_cores = 0;
    bool m_answered = false;
};

/*
 * Feeds each received dump line to a TECMDumpReader, counting the lines kept and each time the
 * reader's AddLine reports true. The progress text goes to the display function at most once per
 * interval. Finish leaves the last core to the reader.
 */
#include "ui/DownloadProgress.h"

TDownloadProgress::TDownloadProgress(TShow show, TECMData& data, std::chrono::milliseconds interval)
    : m_show(std::move(show)), m_reader(data), m_interval(interval), m_lastShown(TClock::now())
{
}

void TDownloadProgress::LineReceived(const QString& line)
{
    // Set before any filtering, so an empty line, or one holding "!" or ">", still marks the unit
    // as having answered.
    m_answered = true;
    if (line.contains(QLatin1Char('!')) || line.contains(QLatin1Char('>')))
        return;
    if (line.isEmpty())
        return;
    ++m_lines;
    if (m_reader.AddLine(line))
        ++m_cores;
    const TClock::time_point now = TClock::now();
    if (now - m_lastShown < m_interval)
        return;
    m_lastShown = now;
    if (m_show)
        m_show(Text(m_lines, m_cores));
}

void TDownloadProgress::Finish()
{
    m_reader.Finish();
}

QString TDownloadProgress::Text(int64_t lines, int64_t cores)
{
    return QStringLiteral("Receiving: %1 %2, %3 %4")
        .arg(lines)
        .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(cores)
        .arg(cores == 1 ? QStringLiteral("core") : QStringLiteral("cores"));
}

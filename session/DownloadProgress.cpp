/*
 * Counts the kept lines of a memory dump and the cores the reader reports as begun, feeding each
 * kept line to TECMDumpReader. It calls the display function once the interval has passed since
 * the last display. Finish must follow the last line so that the last core is read.
 */
#include "session/DownloadProgress.h"

namespace {

QString Count(int64_t count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

} // namespace

QString TDownloadProgress::UnitSerialOfHeader(const QString& line)
{
    // "ECM Serial......: ECM03117 (3.02)": the serial is the first word.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    const QString value = line.mid(colon + 1).trimmed();
    // With no space, indexOf gives -1 and left(-1) returns the whole value.
    return value.left(value.indexOf(QLatin1Char(' ')));
}

TDownloadProgress::TDownloadProgress(TShow show, TECMData& data, std::chrono::milliseconds interval)
    : m_show(std::move(show)), m_reader(data), m_interval(interval), m_lastShown(TClock::now())
{
}

void TDownloadProgress::LineReceived(const QString& line)
{
    m_answered = true;
    // Lines holding "!" or ">" are neither counted nor parsed, yet still count as an answer.
    if (line.contains(QLatin1Char('!')) || line.contains(QLatin1Char('>')))
        return;
    if (line.isEmpty())
        return;
    ++m_lines;
    // Only the first header names the serial.
    if (m_unitSerial.isEmpty() && line.startsWith(QLatin1String("ECM Serial")))
        m_unitSerial = UnitSerialOfHeader(line);
    if (m_reader.AddLine(line))
        ++m_cores;
    const TClock::time_point now = TClock::now();
    // The first display waits a full interval, because m_lastShown starts at construction.
    if (m_show && now - m_lastShown >= m_interval) {
        m_lastShown = now;
        m_show(Text(m_lines, m_cores));
    }
}

void TDownloadProgress::Finish()
{
    m_reader.Finish();
}

QString TDownloadProgress::Text(int64_t lines, int64_t cores)
{
    return QStringLiteral("Receiving: %1, %2")
        .arg(Count(lines, "line", "lines"), Count(cores, "core", "cores"));
}

QString TDownloadProgress::FailureText(const TDownloadResult& result) const
{
    QString received;
    // For 40 lines and 2 cores the text is "2 cores received, the last one incomplete (40 lines)".
    if (m_lines == 0)
        received = QStringLiteral("no line received");
    else if (m_cores == 0)
        received =
            Count(m_lines, "line", "lines") + QStringLiteral(" received, no core among them");
    else if (m_cores == 1)
        received =
            QStringLiteral("1 core received, incomplete (%1)").arg(Count(m_lines, "line", "lines"));
    else
        received = QStringLiteral("%1 received, the last one incomplete (%2)")
                       .arg(Count(m_cores, "core", "cores"), Count(m_lines, "line", "lines"));
    return QStringLiteral("Could not collect ECM Data. ") + DownloadEndText(result) +
           QStringLiteral(": ") + received +
           QStringLiteral(". The cores list is unchanged; what arrived is in the packets log.");
}

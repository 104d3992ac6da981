/*
 * Splits a stream of received bytes into trimmed Latin-1 lines and keeps its state across calls,
 * so a chunk may cut a line anywhere. Feed scans each chunk for line feeds and hands a whole line
 * straight from the input, or first joins it to the head buffered in m_partial. TakeLine trims and
 * counts each line, then passes it on or records it as the end line. Once m_end leaves Open, Feed
 * takes nothing more, and InputEnded judges a line left without its line feed after the last Feed.
 */
#include "store/DownloadLines.h"

#include <algorithm>
#include <cstring>

namespace {

bool isBlankOrControl(char byte)
{
    // Every byte from NUL through space is trimmable, so tabs, carriage returns and other controls
    // go, while 0x7F and 0x80-0xFF stay.
    return uchar(byte) <= 0x20;
}

bool holds(QByteArrayView text, char wanted)
{
    // The empty check keeps memchr from being handed the possibly null data of an empty view.
    return !text.isEmpty() && std::memchr(text.data(), wanted, size_t(text.size())) != nullptr;
}

QByteArrayView trimmed(QByteArrayView raw)
{
    const char* begin = raw.data();
    const char* end = begin + raw.size();
    // Example: "\r ab \n" trims to "ab"; an all-blank input leaves begin == end and gives an empty
    // view.
    while (begin < end && isBlankOrControl(*begin))
        ++begin;
    while (end > begin && isBlankOrControl(end[-1]))
        --end;
    return QByteArrayView(begin, end - begin);
}

bool isEndLine(QByteArrayView text)
{
    return holds(text, '!') || holds(text, '>');
}

} // namespace

qsizetype TDownloadLineSplitter::Feed(QByteArrayView bytes, const TLineSink& lineRead)
{
    qsizetype taken = 0;
    // Bytes after an end line or an overlong line stay untaken and are left out of the returned
    // count.
    while (taken < bytes.size() && m_end == TEnd::Open) {
        const char* start = bytes.data() + taken;
        const qsizetype room = MaxLineBytes - m_partial.size();
        // The window never passes the room left, so a line holds at most MaxLineBytes including
        // its feed: with 250 bytes buffered, only 49 more are searched.
        const qsizetype window = std::min(room, bytes.size() - taken);
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(window)));
        if (!feed) {
            m_partial.append(start, window);
            taken += window;
            // The bytes of the overlong line stay buffered, for PendingBytes and PendingLine to
            // report.
            if (m_partial.size() == MaxLineBytes)
                m_end = TEnd::LineTooLong;
            continue;
        }
        const qsizetype length = feed - start + 1;
        taken += length;
        // With nothing buffered the line is taken straight from the input without a copy;
        // otherwise its tail is joined to the buffered head first.
        if (m_partial.isEmpty()) {
            TakeLine(QByteArrayView(start, length), lineRead);
        } else {
            m_partial.append(start, length);
            TakeLine(m_partial, lineRead);
            m_partial.resize(0);
        }
    }
    return taken;
}

TDownloadLineSplitter::TEnd TDownloadLineSplitter::InputEnded()
{
    // Only an open splitter judges the leftover. The leftover is counted and recorded as in
    // TakeLine; one without "!" or ">" stays buffered and the result stays Open.
    if (m_end == TEnd::Open && isEndLine(trimmed(m_partial))) {
        m_endLine = PendingLine();
        m_lastLine = m_endLine;
        ++m_linesEnded;
        m_partial.resize(0);
        m_end = TEnd::EndLine;
    }
    return m_end;
}

QString TDownloadLineSplitter::PendingLine() const
{
    return QString::fromLatin1(trimmed(m_partial));
}

void TDownloadLineSplitter::TakeLine(QByteArrayView raw, const TLineSink& lineRead)
{
    const QByteArrayView text = trimmed(raw);
    m_lastLine = QString::fromLatin1(text);
    ++m_linesEnded;
    // The end line is counted and becomes the last line, but never reaches lineRead; setting m_end
    // stops Feed's loop right after it.
    if (isEndLine(text)) {
        m_endLine = m_lastLine;
        m_end = TEnd::EndLine;
        return;
    }
    // Lines that trim to nothing are counted but not passed on; a null sink only counts.
    if (!text.isEmpty() && lineRead)
        lineRead(m_lastLine);
}

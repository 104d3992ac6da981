#include "store/DownloadLines.h"

#include <algorithm>
#include <cstring>

namespace {

bool isBlankOrControl(char byte)
{
    return uchar(byte) <= 0x20;
}

bool holds(QByteArrayView text, char wanted)
{
    return !text.isEmpty() && std::memchr(text.data(), wanted, size_t(text.size())) != nullptr;
}

} // namespace

qsizetype TDownloadLineSplitter::Feed(QByteArrayView bytes, const TLineSink& lineRead)
{
    qsizetype taken = 0;
    while (taken < bytes.size() && m_end == TEnd::Open) {
        const char* start = bytes.data() + taken;
        const qsizetype room = MaxLineBytes - m_partial.size();
        const qsizetype window = std::min(room, bytes.size() - taken);
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(window)));
        if (!feed) {
            m_partial.append(start, window);
            taken += window;
            if (m_partial.size() == MaxLineBytes)
                m_end = TEnd::LineTooLong;
            continue;
        }
        const qsizetype length = feed - start + 1;
        taken += length;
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

void TDownloadLineSplitter::TakeLine(QByteArrayView raw, const TLineSink& lineRead)
{
    const char* begin = raw.data();
    const char* end = begin + raw.size();
    while (begin < end && isBlankOrControl(*begin))
        ++begin;
    while (end > begin && isBlankOrControl(end[-1]))
        --end;
    const QByteArrayView text(begin, end - begin);
    if (holds(text, '!') || holds(text, '>')) {
        m_endLine = QString::fromLatin1(text);
        m_end = TEnd::EndLine;
        return;
    }
    if (!text.isEmpty() && lineRead)
        lineRead(QString::fromLatin1(text));
}

/*
 * Stores a core's points as numeric records in blocks of 4096, each block with one byte array
 * holding its points' line texts end to end. Append fills the last block; Point finds a key's
 * block and slot by bit arithmetic and cuts out the text between the previous record's end and its
 * own.
 */
#include "model/ECMPoints.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// A unit's point line is plain ASCII and is narrowed straight into the
// block's text; anything else goes through the full conversion.
void appendUtf8(QByteArray& text, QStringView line)
{
    const qsizetype before = text.size();
    // Grows to at least double the capacity, so filling a block line after line copies its text
    // only a few times.
    if (before + line.size() > text.capacity())
        text.reserve(std::max(before + line.size(), 2 * text.capacity()));
    text.resize(before + line.size());
    char* const out = text.data() + before;
    const char16_t* const from = line.utf16();
    for (qsizetype i = 0; i < line.size(); ++i) {
        // On the first non-ASCII character the bytes written so far are dropped and the whole line
        // is converted instead.
        if (from[i] >= 0x80) {
            text.resize(before);
            text.append(line.toUtf8());
            return;
        }
        out[i] = char(from[i]);
    }
}

} // namespace

TECMPoints::const_iterator TECMPoints::find(int32_t key) const
{
    if (key < 0 || size_t(key) >= m_size)
        return end();
    return {this, key};
}

TECMPoint TECMPoints::at(int32_t key) const
{
    if (key < 0 || size_t(key) >= m_size)
        throw std::out_of_range("TECMPoints::at: no point with that key");
    return Point(key);
}

TECMPoint TECMPoints::Point(int32_t key) const
{
    // Key 5000 lies in block 5000 >> 12 = 1 at slot 5000 & 4095 = 904; the text handed out is a
    // view into the block's bytes, not a copy.
    const TBlock& block = m_blocks[size_t(key >> kBlockShift)];
    const size_t index = size_t(key & (kBlockSize - 1));
    const TRecord& record = block.records[index];
    const uint32_t begin = index == 0 ? 0 : block.records[index - 1].textEnd;
    return TECMPoint(
        record.position, record.current, record.thirdValue, record.currentCount,
        record.positionCount,
        QByteArray::fromRawData(block.text.constData() + begin, qsizetype(record.textEnd - begin)));
}

void TECMPoints::Append(const TECMDataLine& line)
{
    if (m_size >= size_t(std::numeric_limits<int32_t>::max()))
        throw std::length_error("TECMPoints: too many points");
    if (m_blocks.empty() || m_blocks.back().records.size() == size_t(kBlockSize)) {
        // The full block never grows again, so its spare text capacity is given back.
        if (!m_blocks.empty())
            m_blocks.back().text.squeeze();
        m_blocks.emplace_back();
        // The first block grows as points come, so a short core stays small;
        // later ones are taken whole.
        if (m_blocks.size() > 1)
            m_blocks.back().records.reserve(size_t(kBlockSize));
    }
    TBlock& block = m_blocks.back();
    const qsizetype before = block.text.size();
    appendUtf8(block.text, line.GetLineText());
    // textEnd is 32 bits wide; the block text is rolled back so that a failed append leaves the
    // points unchanged.
    if (size_t(block.text.size()) > std::numeric_limits<uint32_t>::max()) {
        block.text.resize(before);
        throw std::length_error("TECMPoints: point lines too long");
    }
    block.records.push_back({line.GetPosition(), line.GetCurrent(), line.GetThirdValue(),
                             line.GetCurrentCount(), line.GetPositionCount(),
                             uint32_t(block.text.size())});
    ++m_size;
}

void TECMPoints::Squeeze()
{
    if (m_blocks.empty())
        return;
    m_blocks.back().records.shrink_to_fit();
    m_blocks.back().text.squeeze();
}

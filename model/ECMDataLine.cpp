#include "model/ECMDataLine.h"

#include "platform/NumberConvert.h"

#include <array>

namespace {

constexpr int kFieldCount = 5;

// The fields are views into the line; fromRawData avoids a copy per field,
// which matters with hundreds of thousands of point lines in a dump.
QString fieldText(QStringView field)
{
    return QString::fromRawData(field.data(), field.size());
}

template <typename T, typename Convert>
T convertOrRaise(QStringView field, const char* group, Convert convert)
{
    try {
        return convert(fieldText(field));
    } catch (const Exception& e) {
        throw EDataLineFormatting(e.Message() + QLatin1String(group));
    }
}

double readFloat(QStringView field, const char* group)
{
    return convertOrRaise<double>(
        field, group, [](const QString& text) { return StrToFloat(text, kUnitDecimalSeparator); });
}

int32_t readInt(QStringView field, const char* group)
{
    return convertOrRaise<int32_t>(field, group,
                                   [](const QString& text) { return StrToInt(text); });
}

} // namespace

TECMDataLine::TECMDataLine(const QString& text) : m_lineText(text)
{
    ParseLine(text);
}

void TECMDataLine::ParseLine(const QString& text)
{
    // Split at every comma without allocating, in one pass over the line; an
    // empty line has no fields. Counting stops at one field too many.
    std::array<QStringView, kFieldCount> fields;
    int count = 0;
    const auto* const begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = begin + text.size();
    const char16_t* start = begin;
    for (const char16_t* at = begin; at != end && count <= kFieldCount; ++at) {
        if (*at != u',')
            continue;
        if (count < kFieldCount)
            fields[count] = QStringView(start, at);
        ++count;
        start = at + 1;
    }
    if (!text.isEmpty() && count < kFieldCount)
        fields[count] = QStringView(start, end);
    if (!text.isEmpty())
        ++count;
    if (count != kFieldCount)
        throw EDataLineFormatting(text);

    m_position = readFloat(fields[0], " - Positioning Values");
    m_positionCount = readInt(fields[4], " - Positioning Values");
    m_current = readFloat(fields[1], " - Current Values");
    m_currentCount = readInt(fields[3], " - Current Values");
    int32_t third = 0;
    if (TryStrToInt(fieldText(fields[2]), third))
        m_thirdValue = third;
}

/*
 * Formats doubles with std::to_chars, which ignores the locale, so the decimal point is always
 * ".": the shortest round-trip form, a fixed form trimmed of trailing zeros, and the decimals a
 * step needs.
 */
#include "record/RecordText.h"

#include <array>
#include <charconv>
#include <cmath>

QString ShortestNumberText(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString TrimmedNumberText(double value, int decimals)
{
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // Zeros are trimmed only after a ".": without this check "100" would become "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    if (text == QLatin1StringView("-0"))
        text = QStringLiteral("0");
    return text;
}

int StepDecimals(double step)
{
    for (int decimals = 0; decimals < 9; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        // The tolerance absorbs binary rounding: for 0.01, 0.1 is off by 0.1, but 1 is within
        // 1e-6, so 2 is returned.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6)
            return decimals;
    }
    return 9;
}

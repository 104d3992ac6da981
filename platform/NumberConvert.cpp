#include "platform/NumberConvert.h"

#include "platform/Exception.h"

#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text in the form from_chars reads; on the stack for any usual number,
// as a dump converts hundreds of thousands of them.
using TNumberText = QVarLengthArray<char, 32>;

} // namespace

bool TryStrToInt(const QString& text, int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    // Read straight from the text: a dump converts hundreds of thousands of these.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    while (i < n && isDigit(text[i])) {
        magnitude = magnitude * 10 + (text[i++].unicode() - u'0');
        if (magnitude > limit)
            return false;
    }
    if (i == firstDigit || i != n)
        return false;
    if (!negative && magnitude == limit)
        return false;
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

bool TryStrToFloat(const QString& text, QChar decimalSeparator, double& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    TNumberText normal;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            normal.append('-');
        ++i;
    }
    // The digits as one integer while it stays exact in a double, for the
    // quick conversion below.
    constexpr uint64_t exactLimit = uint64_t(1) << 53;
    uint64_t mantissa = 0;
    bool exact = true;
    int fractionDigits = 0;
    const auto takeDigit = [&](QChar digit) {
        normal.append(char(digit.unicode()));
        if (exact) {
            mantissa = mantissa * 10 + (digit.unicode() - u'0');
            exact = mantissa <= exactLimit;
        }
    };
    int mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        takeDigit(text[i++]);
        ++mantissaDigits;
    }
    if (i < n && text[i] == decimalSeparator) {
        normal.append('.');
        ++i;
        while (i < n && isDigit(text[i])) {
            takeDigit(text[i++]);
            ++mantissaDigits;
            ++fractionDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    bool exponent = false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        exponent = true;
        normal.append('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            normal.append(char(text[i++].unicode()));
        const qsizetype firstDigit = i;
        while (i < n && isDigit(text[i]))
            normal.append(char(text[i++].unicode()));
        if (i == firstDigit)
            return false;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return false;
    // An exact integer divided by an exact power of ten is rounded once, as
    // from_chars rounds: the same double, without its general algorithm.
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!exponent && exact && fractionDigits < int(std::size(powersOfTen))) {
        const double magnitude = double(mantissa) / powersOfTen[fractionDigits];
        value = normal.front() == '-' ? -magnitude : magnitude;
        return true;
    }
    double result = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
    // Values beyond the range of a double (overflow or underflow) are rejected.
    if (ec != std::errc() || end != normal.data() + normal.size())
        return false;
    value = result;
    return true;
}

int32_t StrToInt(const QString& text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

double StrToFloat(const QString& text, QChar decimalSeparator)
{
    double value = 0;
    if (!TryStrToFloat(text, decimalSeparator, value))
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

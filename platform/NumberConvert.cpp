#include "platform/NumberConvert.h"

#include "platform/Exception.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool TryStrToInt(const QString& text, int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    std::string digits;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            digits += '-';
        ++i;
    }
    const qsizetype firstDigit = i;
    while (i < n && isDigit(text[i]))
        digits += char(text[i++].unicode());
    if (i == firstDigit || i != n)
        return false;
    int32_t result = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    value = result;
    return true;
}

bool TryStrToFloat(const QString& text, QChar decimalSeparator, double& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    std::string normal;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            normal += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        normal += char(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < n && text[i] == decimalSeparator) {
        normal += '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            normal += char(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        normal += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            normal += char(text[i++].unicode());
        const qsizetype firstDigit = i;
        while (i < n && isDigit(text[i]))
            normal += char(text[i++].unicode());
        if (i == firstDigit)
            return false;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return false;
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

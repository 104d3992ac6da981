/*
 * Turns point readings into text. FormatFixed rounds a double once, through its 17-digit
 * scientific form, to at most 7 significant digits and the asked decimals; finish then drops the
 * sign of an all-zero result and swaps in the separator. TECMPoint's text getters build on it: a
 * missing reading (IsNoValue) becomes "-", positions turn into feet when not metric, and the CSV
 * and display rows join position and current.
 */
#include "model/ECMPoint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSignificantDigits = 7;
constexpr int kMaxDecimals = 20;
QString finish(std::string text, QChar decimalSeparator)
{
    // A value that rounds to zero is shown without a sign.
    if (!text.empty() && text.front() == '-' &&
        text.find_first_not_of("-0.", 0) == std::string::npos)
        text.erase(0, 1);
    QString result = QString::fromLatin1(text.data(), qsizetype(text.size()));
    if (decimalSeparator != u'.')
        result.replace(u'.', decimalSeparator);
    return result;
}

} // namespace

QString FormatFixed(double value, int decimals, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::clamp(decimals, 0, kMaxDecimals);

    // All 17 significant digits of the double, then one rounding (half away
    // from zero) at the 7th digit or at the last decimal, whichever comes first.
    char sci[40];
    // Precision 16 after the point gives all 17 significant digits, so the one rounding below
    // never works on an already rounded text.
    const auto sciEnd =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 16).ptr;
    const std::string_view full(sci, size_t(sciEnd - sci));
    const size_t ePos = full.find('e');
    // The buffer has no terminating NUL: read the exponent within its bounds.
    const char* expBegin = full.data() + ePos + 1;
    if (*expBegin == '+')
        ++expBegin;
    int exponent = 0;
    std::from_chars(expBegin, sciEnd, exponent);
    const bool negative = full.front() == '-';
    std::string digits;
    for (char c : full.substr(0, ePos))
        if (c >= '0' && c <= '9')
            digits += c;

    // For 123.45678 with 3 decimals the exponent is 2, so keep = min(7, 2+1+3) = 6: the digits
    // 123456 round up on the next digit 7 to 123457, laid out below as 123.457.
    const int keep = std::min(kSignificantDigits, exponent + 1 + decimals);
    // keep is negative only when the value is below a tenth of the last decimal, e.g. 0.00004 with
    // 3 decimals (exponent -5, keep -1); it then reads as zero.
    if (keep < 0) {
        digits = "0";
    } else {
        const bool roundUp = size_t(keep) < digits.size() && digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (roundUp) {
            int i = keep - 1;
            while (i >= 0 && digits[size_t(i)] == '9')
                digits[size_t(i--)] = '0';
            if (i >= 0) {
                ++digits[size_t(i)];
            } else {
                // A carry through all nines adds a leading 1 and raises the exponent: 9999999.6
                // with 0 decimals keeps 9999999 and becomes 10000000.
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
        if (digits.empty())
            digits = "0";
    }

    std::string text = negative ? "-" : "";
    // Tested after rounding, so that carry also gives the exponent form, here 1.000000E+07; the
    // mantissa is padded or cut to 7 digits and the exponent gets at least two digits.
    if (exponent >= kSignificantDigits) {
        digits.resize(size_t(kSignificantDigits), '0');
        text += digits.front();
        text += '.';
        text.append(digits, 1);
        text += exponent < 0 ? "E-" : "E+";
        if (std::abs(exponent) < 10)
            text += '0';
        text += std::to_string(std::abs(exponent));
        return finish(std::move(text), decimalSeparator);
    }
    // digits[0] stands at 10^exponent; lay them out around the separator.
    std::string integer;
    std::string fraction;
    if (exponent >= 0) {
        digits.resize(std::max(digits.size(), size_t(exponent) + 1), '0');
        integer = digits.substr(0, size_t(exponent) + 1);
        fraction = digits.substr(size_t(exponent) + 1);
    } else {
        integer = "0";
        // Below 1 the first digit follows -exponent-1 zeros: 0.0123 with 3 decimals keeps 12 and
        // gets fraction 012.
        fraction = std::string(size_t(-exponent - 1), '0') + digits;
    }
    // Pads to exactly `decimals` digits, or cuts the surplus zeros of a value that rounded to
    // nothing.
    fraction.resize(size_t(decimals), '0');
    text += integer;
    if (decimals > 0)
        text += '.' + fraction;
    return finish(std::move(text), decimalSeparator);
}

QString PadRight(const QString& text, int width)
{
    if (text.size() >= width)
        return text;
    return text + QString(width - text.size(), u' ');
}

TECMPoint::TECMPoint(const TECMDataLine& line)
    : m_position(line.GetPosition()), m_current(line.GetCurrent()),
      m_thirdValue(line.GetThirdValue()), m_currentCount(line.GetCurrentCount()),
      m_positionCount(line.GetPositionCount()), m_lineText(line.GetLineText().toUtf8())
{
}

QString TECMPoint::GetPositionText(bool metric, QChar decimalSeparator) const
{
    if (IsNoValue(m_position))
        return QStringLiteral("-");
    // Feet come from the stored metres, e.g. 1 m gives 3.281 ft.
    return FormatFixed(metric ? m_position : m_position * kFeetPerMetre, 3, decimalSeparator);
}

QString TECMPoint::GetCurrentText(QChar decimalSeparator) const
{
    if (IsNoValue(m_current))
        return QStringLiteral("-");
    return FormatFixed(m_current, 3, decimalSeparator);
}

QString TECMPoint::GetCsvRow(bool metric) const
{
    return GetPositionText(metric, kCsvDecimalSeparator) + u',' +
           GetCurrentText(kCsvDecimalSeparator);
}

QString TECMPoint::GetDisplayRow(bool metric, QChar decimalSeparator) const
{
    return PadRight(GetPositionText(metric, decimalSeparator), 7) +
           PadRight(GetCurrentText(decimalSeparator), 7);
}

QString TECMPoint::GetCsvHeader(bool metric)
{
    return metric ? QStringLiteral("Position(m),Current(uA)")
                  : QStringLiteral("Position(ft),Current(uA)");
}

/*
 * Checks the text-to-number parsers StrToInt, StrToFloat and TryStrToFloat. Two parameterised
 * tables push each text through a parser. An accepted text must give the exact value. A rejected
 * one must throw an Exception whose message quotes the text unchanged. A last test compares
 * TryStrToFloat bit for bit with std::from_chars, over chosen edge decimals and 20000 repeatable
 * pseudo-random ones.
 */
#include "platform/NumberConvert.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One row of the integer table; when ok is false, value is never read.
struct IntCase
{
    const char* text;
    bool ok;
    int32_t value;
};

// gtest calls this to name a failing parameter, so the report shows the text in quotes rather than
// the struct's raw bytes.
void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class StrToIntCases : public testing::TestWithParam<IntCase>
{
};

TEST_P(StrToIntCases, FollowsTheRules)
{
    const IntCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
        EXPECT_EQ(StrToInt(text), c.value);
    } else {
        try {
            StrToInt(text);
            // Reached only when StrToInt returned normally; FAIL() ends the test here, so the
            // catch below never sees this case.
            FAIL() << "accepted '" << c.text << "'";
        } catch (const Exception& e) {
            // The message quotes the text exactly as given, spaces included, so "3 " must appear
            // with its trailing blank.
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

// Leading spaces are accepted but a trailing space or a tab is not. Both ends of the int32 range
// pass, while one past the top and a 20-digit number fail. Empty, blank, sign-only, decimal and
// hex texts fail.
INSTANTIATE_TEST_SUITE_P(NumberConvert, StrToIntCases,
                         testing::Values(IntCase{"0", true, 0}, IntCase{"  8713925", true, 8713925},
                                         IntCase{"-12", true, -12}, IntCase{"+7", true, 7},
                                         IntCase{"2147483647", true, 2147483647},
                                         IntCase{"-2147483648", true, INT32_MIN},
                                         IntCase{"2147483648", false, 0}, IntCase{"3 ", false, 0},
                                         IntCase{"", false, 0}, IntCase{" ", false, 0},
                                         IntCase{"-", false, 0}, IntCase{"1.0", false, 0},
                                         IntCase{"\t3", false, 0}, IntCase{"0x10", false, 0},
                                         IntCase{"99999999999999999999", false, 0}));

// One row of the float table; separator is the only decimal mark the parser may accept for that
// row.
struct FloatCase
{
    const char* text;
    char separator;
    bool ok;
    double value;
};

void PrintTo(const FloatCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" with '" << c.separator << "'";
}

class StrToFloatCases : public testing::TestWithParam<FloatCase>
{
};

TEST_P(StrToFloatCases, FollowsTheRules)
{
    const FloatCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place; the exact bit check is left to
        // the test further down.
        EXPECT_DOUBLE_EQ(StrToFloat(text, QChar(c.separator)), c.value);
    } else {
        try {
            StrToFloat(text, QChar(c.separator));
            FAIL() << "accepted '" << c.text << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
    }
}

// Unlike integers, spaces are allowed on both sides, yet a tab and an inner space still fail. The
// separator must match the row's own mark. ".5" and "5." pass, while a lone point, a bare
// exponent, "inf", "nan" and an overflowing 1e999 fail.
INSTANTIATE_TEST_SUITE_P(
    NumberConvert, StrToFloatCases,
    testing::Values(FloatCase{"0.000", '.', true, 0.0}, FloatCase{" 1.9", '.', true, 1.9},
                    FloatCase{"1.9 ", '.', true, 1.9}, FloatCase{"-9999", '.', true, -9999},
                    FloatCase{"2.5e3", '.', true, 2500}, FloatCase{"2.5E-1", '.', true, 0.25},
                    FloatCase{".5", '.', true, 0.5}, FloatCase{"5.", '.', true, 5},
                    FloatCase{"1,5", ',', true, 1.5}, FloatCase{"1,5", '.', false, 0},
                    FloatCase{"1.5", ',', false, 0}, FloatCase{" x", '.', false, 0},
                    FloatCase{"", '.', false, 0}, FloatCase{".", '.', false, 0},
                    FloatCase{"1e", '.', false, 0}, FloatCase{"inf", '.', false, 0},
                    FloatCase{"nan", '.', false, 0}, FloatCase{"1e999", '.', false, 0},
                    FloatCase{"\t1", '.', false, 0}, FloatCase{"1 2", '.', false, 0}));

// Every decimal gives the double that correct rounding gives, also where the
// digits stop fitting a double exactly or the fraction is long.
TEST(NumberConvert, DecimalsGiveTheCorrectlyRoundedDouble)
{
    // Covers signed zeros, a leading plus, long fractions, integers with more digits than a double
    // holds exactly, tiny fractions, values near the top of the double range and a long run of
    // leading zeros.
    const char* texts[] = {"0.1",
                           "0.3",
                           "1.9",
                           "-0.0",
                           "-0",
                           "+2.675",
                           "8713925.123456789",
                           "9007199254740992",
                           "9007199254740993",
                           "9007199254740993.5",
                           "0.0000000000000000000001",
                           "0.00000000000000000000001",
                           "123456789012345678901234567890",
                           "1.7976931348623157",
                           "4.9406564584124654",
                           "000000000000000000000000000001.5"};
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // Many more of the unit's kind: a few digits on each side of the point.
    uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A linear congruential step from a fixed seed, so every run checks the same 20000 texts.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Different bit ranges of one seed give the whole part, 0 to 99999 (bits 33 up), and the
        // count of decimals, 0 to 16 (bits 20 up).
        const int whole = int((seed >> 33) % 100000);
        const int decimals = int((seed >> 20) % 17);
        std::string fraction;
        for (int d = 0; d < decimals; ++d)
            fraction += char('0' + (seed >> (d * 3 % 60)) % 10);
        // Every third text (i = 0, 3, 6, ...) is negative, and a text with no decimals has no
        // point at all.
        all.push_back((i % 3 == 0 ? "-" : "") + std::to_string(whole) +
                      (decimals > 0 ? "." + fraction : std::string()));
    }
    for (const std::string& text : all) {
        SCOPED_TRACE(text);
        double expected = 0;
        // std::from_chars rejects a leading '+', so the reference parse skips it; front() is fine
        // because no text in the list is empty.
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        ASSERT_EQ(std::from_chars(first, text.data() + text.size(), expected).ec, std::errc());
        // Starting at 1 rather than 0 means an output left untouched cannot match a text such as
        // "-0" or "0.1" by accident.
        double value = 1;
        ASSERT_TRUE(TryStrToFloat(QString::fromStdString(text), u'.', value));
        // Comparing bit patterns separates -0.0 from 0.0 and allows no rounding slack at all.
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected));
    }
}

} // namespace

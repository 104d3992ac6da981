#include "platform/Exception.h"
#include "platform/NumberConvert.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StrToIntCases : public testing::TestWithParam<IntCase>
{};

TEST_P(StrToIntCases, FollowsTheRules)
{
    const IntCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
        EXPECT_EQ(StrToInt(text), c.value);
    } else {
        try {
            StrToInt(text);
            FAIL() << "accepted '" << c.text << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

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

struct FloatCase {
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
{};

TEST_P(StrToFloatCases, FollowsTheRules)
{
    const FloatCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.ok) {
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

} // namespace

#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

struct TStepCase
{
    QByteArray Name;
    bool Up;
    QByteArray Expected;
    std::optional<int> Caret;
};

void PrintTo(const TStepCase& c, std::ostream* os)
{
    // Test names stay ASCII: other bytes are shown as hex escapes.
    *os << '"';
    for (const char byte : c.Name) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code < 0x7F)
            *os << byte;
        else
            *os << "\\x"
                << "0123456789ABCDEF"[code >> 4] << "0123456789ABCDEF"[code & 15];
    }
    *os << (c.Up ? "\" up" : "\" down");
}

class NextDataNameCases : public ::testing::TestWithParam<TStepCase>
{
};

TEST_P(NextDataNameCases, Renumbers)
{
    const TStepCase& c = GetParam();
    const TDataNameStep step = NextDataName(c.Name, c.Up);
    EXPECT_EQ(step.Name, c.Expected);
    EXPECT_EQ(step.Caret, c.Caret);
}

constexpr bool kUp = true;
constexpr bool kDown = false;

INSTANTIATE_TEST_SUITE_P(
    NextDataName, NextDataNameCases,
    ::testing::Values(
        TStepCase{"Core-1", kUp, "Core-2", 6}, TStepCase{"Core-1", kDown, "Core-0", 6},
        TStepCase{"Core-10", kDown, "Core-9", 6}, TStepCase{"Core-09", kUp, "Core-10", 7},
        TStepCase{"7up", kDown, "6up", 1}, TStepCase{"Core-0", kDown, "Core-0", std::nullopt},
        TStepCase{"Core", kUp, "Core1", std::nullopt},
        TStepCase{"Core", kDown, "Core1", std::nullopt},
        TStepCase{"ABCDEFGHIJ", kUp, "ABCDEFGHI1", std::nullopt},
        TStepCase{"ABCDEFGHIJKL", kUp, "ABCDEFGHI1", std::nullopt},
        // The 11-byte "Core-100000" is cut to 10; the caret cannot go past the end.
        TStepCase{"Core-99999", kUp, "Core-10000", 10}, TStepCase{"Run2-A5", kUp, "Run2-A6", 7},
        TStepCase{"A0009", kDown, "A8", 2}, TStepCase{"9", kUp, "10", 2},
        TStepCase{"", kUp, "", std::nullopt}, TStepCase{"", kDown, "", std::nullopt},
        // Stepping up from the largest 32-bit number leaves the name.
        TStepCase{"2147483647", kUp, "2147483647", std::nullopt},
        TStepCase{"2147483647", kDown, "2147483646", 10},
        // Too large to read: the name comes back as it was, even when long.
        TStepCase{"2147483648", kDown, "2147483648", std::nullopt},
        TStepCase{"N99999999999", kUp, "N99999999999", std::nullopt},
        TStepCase{"000000000000001", kUp, "2", 1},
        TStepCase{"Core-12345678", kUp, "Core-12345", 10},
        TStepCase{"Core-0-Final", kDown, "Core-0-Fin", std::nullopt},
        // Latin-1 bytes beyond ASCII are never digits ("\xB2" is a superscript two).
        TStepCase{"Caf\xE9\xB2", kUp,
                  "Caf\xE9\xB2"
                  "1",
                  std::nullopt},
        TStepCase{"\xE9"
                  "5\xE9",
                  kUp,
                  "\xE9"
                  "6\xE9",
                  2}));

} // namespace

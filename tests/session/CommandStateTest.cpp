/*
 * Tests TCommandState: which windows have a command running, and how input to a window is judged
 * while one does. Windows are keyed by address; Judge maps an input, together with whether a
 * cancel button is shown and whether the input is at it, to pass, drop or cancel.
 */
#include "session/CommandState.h"

#include <gtest/gtest.h>

namespace {

using TInput = TCommandState::TInput;
using TVerdict = TCommandState::TVerdict;

// Only the addresses are used: two distinct objects, though equal in value, stand for two windows.
const int kWindow = 0;
const int kOther = 0;

TEST(CommandState, OneCommandPerWindowAtATime)
{
    TCommandState state;
    EXPECT_FALSE(state.AnyBusy());
    // A second Acquire of a held window fails, as does a Release of a free one; AnyBusy stays true
    // while any window holds.
    EXPECT_TRUE(state.Acquire(&kWindow));
    EXPECT_FALSE(state.Acquire(&kWindow));
    EXPECT_TRUE(state.Busy(&kWindow));
    EXPECT_FALSE(state.Busy(&kOther));
    EXPECT_TRUE(state.Acquire(&kOther));
    EXPECT_TRUE(state.Release(&kWindow));
    EXPECT_FALSE(state.Release(&kWindow));
    EXPECT_FALSE(state.Busy(&kWindow));
    EXPECT_TRUE(state.AnyBusy());
    EXPECT_TRUE(state.Release(&kOther));
    EXPECT_FALSE(state.AnyBusy());
}

struct InputCase
{
    const char* name;
    bool busy;
    TInput input;
    bool cancelShown;
    bool atCancel;
    TVerdict verdict;
};

void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.name;
}

// While busy, presses pass only at a shown cancel button, Escape becomes Cancel only while cancel
// is shown, and Close and other events pass; an idle window passes everything.
const InputCase kInputCases[] = {
    {"IdleWindowTakesEverything", false, TInput::Press, false, false, TVerdict::Pass},
    {"IdleWindowCloses", false, TInput::Close, false, false, TVerdict::Pass},
    {"IdleWindowTakesEsc", false, TInput::Escape, true, false, TVerdict::Pass},
    {"BusyWindowDropsClicks", true, TInput::Press, false, false, TVerdict::Drop},
    {"BusyWindowDropsClicksBesideCancel", true, TInput::Press, true, false, TVerdict::Drop},
    {"CancelTakesItsClick", true, TInput::Press, true, true, TVerdict::Pass},
    {"HiddenCancelTakesNothing", true, TInput::Press, false, true, TVerdict::Drop},
    {"EscClicksCancel", true, TInput::Escape, true, false, TVerdict::Cancel},
    {"EscWithoutCancelIsDropped", true, TInput::Escape, false, false, TVerdict::Drop},
    {"BusyWindowLetsItsCloseStopTheCommand", true, TInput::Close, true, false, TVerdict::Pass},
    {"OtherEventsPass", true, TInput::Other, false, false, TVerdict::Pass},
};

class CommandInput : public ::testing::TestWithParam<InputCase>
{
};

TEST_P(CommandInput, IsJudgedByTheWindowsState)
{
    const InputCase& c = GetParam();
    TCommandState state;
    if (c.busy) {
        ASSERT_TRUE(state.Acquire(&kWindow));
    }
    EXPECT_EQ(state.Judge(&kWindow, c.input, c.cancelShown, c.atCancel), c.verdict);
    // Another window's command holds nothing here.
    ASSERT_TRUE(state.Acquire(&kOther));
    if (!c.busy) {
        EXPECT_EQ(state.Judge(&kWindow, c.input, c.cancelShown, c.atCancel), TVerdict::Pass);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandInput, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

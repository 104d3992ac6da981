#include "session/CommandState.h"

bool TCommandState::Acquire(const void* window)
{
    return m_busy.insert(window).second;
}

bool TCommandState::Release(const void* window)
{
    return m_busy.erase(window) != 0;
}

bool TCommandState::Busy(const void* window) const
{
    return m_busy.count(window) != 0;
}

TCommandState::TVerdict TCommandState::Judge(const void* window, TInput input, bool cancelShown,
                                             bool atCancel) const
{
    // A close reaches the window, which stops its command and closes once
    // the command has ended.
    if (input == TInput::Other || input == TInput::Close || !Busy(window))
        return TVerdict::Pass;
    // The one way out of a running command keeps the mouse and keys.
    if (cancelShown && atCancel)
        return TVerdict::Pass;
    if (input == TInput::Escape && cancelShown)
        return TVerdict::Cancel;
    return TVerdict::Drop;
}

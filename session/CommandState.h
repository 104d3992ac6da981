#pragma once

#include <set>

// Which windows are running a command, and what their input does meanwhile.
// A window is named by an opaque pointer: nothing here touches a widget, so
// the rules are the same for any window and can be tried without one.
class TCommandState
{
public:
    // What one input event aimed at a window should do.
    enum class TInput
    {
        Other,  // anything but input: always passes
        Press,  // a mouse button, a key other than a plain Esc, a shortcut
        Escape, // a plain Esc press (no modifier, not repeated)
        Close,  // a request to close the window
    };
    enum class TVerdict
    {
        Pass,   // deliver it as usual
        Drop,   // swallow it
        Cancel, // swallow it and stop the running command
    };

    // False when the window already runs a command: the caller must not run.
    bool Acquire(const void* window);
    // Ends the command the window ran; false when it ran none.
    bool Release(const void* window);
    bool Busy(const void* window) const;
    bool AnyBusy() const { return !m_busy.empty(); }

    // An input event for a window: at its Cancel control (shown and
    // enabled) or elsewhere.
    TVerdict Judge(const void* window, TInput input, bool cancelShown, bool atCancel) const;

private:
    std::set<const void*> m_busy;
};

#pragma once

class QAbstractButton;
class QWidget;

// A window that shows whether one of its commands is running (greyed buttons
// and menu items). A guard tells it each time that changes; Busy then gives
// the new state.
class TCommandWindow
{
public:
    virtual void CommandsBusyChanged() = 0;

protected:
    ~TCommandWindow() = default;
};

// Marks a window busy for the length of one command. While it is busy, user
// input aimed at the window (mouse buttons, keys, shortcuts) is dropped, so
// the event processing a command does to repaint cannot start a second
// command; a close reaches the window, which stops the command first.
// Dialogs and message boxes the command opens are windows of their own and
// keep working. A TCommandWindow is told when it becomes busy
// and when it is free again.
class TCommandGuard
{
public:
    explicit TCommandGuard(QWidget* window);
    ~TCommandGuard();

    TCommandGuard(const TCommandGuard&) = delete;
    TCommandGuard& operator=(const TCommandGuard&) = delete;

    // False when another command already held the window: the caller must
    // not run.
    bool Acquired() const { return m_acquired; }

    static bool Busy(const QWidget* window);

    // The one control that still takes the mouse and keys while the window
    // is busy, whenever it is shown and enabled: the way to stop the running
    // command. Esc anywhere in the window then clicks it.
    static void SetCancelControl(QWidget* window, QAbstractButton* control);

private:
    QWidget* m_window;
    bool m_acquired;
};

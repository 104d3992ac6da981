/*
 * Keeps one process-wide record of which windows are running a command. While any window is busy,
 * a single application event filter asks TCommandState how to treat user input aimed at that
 * window: let it through, drop it, or turn it into a click on the window's registered cancel
 * button. TCommandGuard is the scoped handle for this. Constructing it acquires the window and
 * destroying it releases the window, and each change is reported to the window when it implements
 * TCommandWindow. All guards share one function-local static blocker.
 */
#include "ui/main/CommandGuard.h"

#include "session/CommandState.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <map>

namespace {

// Carries the command state's verdicts out on the application's events.
class TInputBlocker : public QObject
{
public:
    TCommandState State;
    std::map<const QWidget*, QPointer<QAbstractButton>> CancelControls;

protected:
    // Events that are not input, and input aimed at windows that are not busy, go on untouched.
    // Dialogs a command opens are top-level windows of their own, so they keep working.
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const TCommandState::TInput input = Kind(event);
        if (input == TCommandState::TInput::Other)
            return false;
        const QWidget* window = WindowOf(receiver);
        if (window == nullptr || !State.Busy(window))
            return false;
        QAbstractButton* cancel = ActiveCancel(window);
        switch (State.Judge(window, input, cancel != nullptr,
                            cancel != nullptr && Within(receiver, cancel))) {
        case TCommandState::TVerdict::Pass:
            return false;
        case TCommandState::TVerdict::Cancel:
            // For example, a bare Escape in a busy window whose cancel button is shown and enabled
            // clicks that button, and the key itself is consumed.
            cancel->click();
            return true;
        case TCommandState::TVerdict::Drop:
            break;
        }
        // Drop and any unmatched verdict consume the event.
        return true;
    }

private:
    static TCommandState::TInput Kind(const QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Only a bare, unrepeated Escape counts as Escape; Shift+Escape or a held key counts
            // as an ordinary press.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                !key->isAutoRepeat())
                return TCommandState::TInput::Escape;
            return TCommandState::TInput::Press;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            return TCommandState::TInput::Press;
        case QEvent::Close:
            return TCommandState::TInput::Close;
        default:
            return TCommandState::TInput::Other;
        }
    }

    QAbstractButton* ActiveCancel(const QWidget* window) const
    {
        const auto found = CancelControls.find(window);
        if (found == CancelControls.end() || found->second.isNull())
            return nullptr;
        QAbstractButton* cancel = found->second.data();
        // A hidden or disabled cancel button counts as none, so input then gets no cancel route.
        return cancel->isVisible() && cancel->isEnabled() ? cancel : nullptr;
    }

    static bool Within(QObject* receiver, const QObject* control)
    {
        // Walks up the parent chain, so events on the button's own children count as aimed at the
        // button.
        for (QObject* object = receiver; object != nullptr; object = object->parent()) {
            if (object == control)
                return true;
        }
        return false;
    }

    // The top-level window a receiver belongs to; an action counts as part of
    // the window that holds it.
    static const QWidget* WindowOf(QObject* receiver)
    {
        for (QObject* object = receiver; object != nullptr; object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object))
                return widget->window();
        }
        return nullptr;
    }
};

TInputBlocker& Blocker()
{
    // Made on first use and kept until the program ends, so the filter object outlives every
    // install and removal.
    static TInputBlocker blocker;
    return blocker;
}

void TellWindow(QWidget* window)
{
    if (auto* commands = dynamic_cast<TCommandWindow*>(window))
        commands->CommandsBusyChanged();
}

} // namespace

TCommandGuard::TCommandGuard(QWidget* window) : m_window(window)
{
    TInputBlocker& blocker = Blocker();
    // The state is read before acquiring, so the filter is installed only when the first window
    // becomes busy, and installed once however many windows are busy.
    const bool anyBefore = blocker.State.AnyBusy();
    m_acquired = blocker.State.Acquire(m_window);
    // The filter is on the application only while some window is busy.
    if (m_acquired && !anyBefore)
        QCoreApplication::instance()->installEventFilter(&blocker);
    if (m_acquired)
        TellWindow(m_window);
}

TCommandGuard::~TCommandGuard()
{
    // A guard that failed to acquire releases nothing, so it cannot free a window that an earlier
    // guard still holds.
    if (!m_acquired)
        return;
    TInputBlocker& blocker = Blocker();
    blocker.State.Release(m_window);
    if (!blocker.State.AnyBusy())
        QCoreApplication::instance()->removeEventFilter(&blocker);
    TellWindow(m_window);
}

bool TCommandGuard::Busy(const QWidget* window)
{
    return Blocker().State.Busy(window);
}

void TCommandGuard::SetCancelControl(QWidget* window, QAbstractButton* control)
{
    TInputBlocker& blocker = Blocker();
    // A later call replaces the window's earlier control. The QPointer turns a deleted button into
    // null, which ActiveCancel treats as no button.
    blocker.CancelControls[window] = control;
    // The entry is erased when the window is destroyed; the captured pointer is then used only as
    // a map key.
    QObject::connect(window, &QObject::destroyed, &blocker,
                     [window] { Blocker().CancelControls.erase(window); });
}

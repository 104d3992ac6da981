/*
 * Marks a window busy for the lifetime of a TCommandGuard. While any window is busy, one
 * application-wide filter drops mouse, key, shortcut, context-menu and close events whose receiver
 * belongs to a busy window. Only the guard that first marks a window releases it. On marking and
 * on release, a window that is a TCommandWindow is told through CommandsBusyChanged.
 */
#include "ui/CommandGuard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <set>

namespace {

class TInputBlocker : public QObject
{
public:
    std::set<const QWidget*> BusyWindows;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsInput(event->type()))
            return false;
        const QWidget* window = WindowOf(receiver);
        if (window == nullptr || BusyWindows.count(window) == 0)
            return false;
        // Returning true drops the event; ignoring a close also tells the caller of close() that
        // it was refused.
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }

private:
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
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
    // insert reports false when the window is already busy, so a nested guard holds nothing and
    // its destructor returns early.
    m_acquired = blocker.BusyWindows.insert(m_window).second;
    // The filter is on the application only while some window is busy.
    if (m_acquired && blocker.BusyWindows.size() == 1)
        QCoreApplication::instance()->installEventFilter(&blocker);
    if (m_acquired)
        TellWindow(m_window);
}

TCommandGuard::~TCommandGuard()
{
    if (!m_acquired)
        return;
    TInputBlocker& blocker = Blocker();
    blocker.BusyWindows.erase(m_window);
    if (blocker.BusyWindows.empty())
        QCoreApplication::instance()->removeEventFilter(&blocker);
    TellWindow(m_window);
}

bool TCommandGuard::Busy(const QWidget* window)
{
    return Blocker().BusyWindows.count(window) != 0;
}

#include "ui/main/CommandGuard.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <map>
#include <set>

namespace {

class TInputBlocker : public QObject
{
public:
    std::set<const QWidget*> BusyWindows;
    std::map<const QWidget*, QPointer<QAbstractButton>> CancelControls;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsInput(event->type()))
            return false;
        const QWidget* window = WindowOf(receiver);
        if (window == nullptr || BusyWindows.count(window) == 0)
            return false;
        if (QAbstractButton* cancel = ActiveCancel(window)) {
            if (Within(receiver, cancel))
                return false;
            if (event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                    !key->isAutoRepeat())
                    cancel->click();
            }
        }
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

    QAbstractButton* ActiveCancel(const QWidget* window) const
    {
        const auto found = CancelControls.find(window);
        if (found == CancelControls.end() || found->second.isNull())
            return nullptr;
        QAbstractButton* cancel = found->second.data();
        return cancel->isVisible() && cancel->isEnabled() ? cancel : nullptr;
    }

    static bool Within(QObject* receiver, const QObject* control)
    {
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

void TCommandGuard::SetCancelControl(QWidget* window, QAbstractButton* control)
{
    TInputBlocker& blocker = Blocker();
    blocker.CancelControls[window] = control;
    QObject::connect(window, &QObject::destroyed, &blocker,
                     [window] { Blocker().CancelControls.erase(window); });
}

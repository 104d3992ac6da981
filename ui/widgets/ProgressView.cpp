/*
 * Each text is queued as an update under the mutex, then the front update is applied to every
 * registered list that still exists, in name order. Applying an update adds the line, widens the
 * sideways scroll if needed, trims the oldest lines when a limit is set, and keeps the newest line
 * in view.
 */
#include "ui/widgets/ProgressView.h"

#include "platform/MXLock.h"
#include "ui/widgets/ListBox.h"

#include <QCoreApplication>
#include <memory>

void TProgressView::RegisterView(const QString& name, TListBox* listBox)
{
    TMXLock lock(m_lock);
    m_views.try_emplace(name, TUpdateView{listBox});
}

void TProgressView::AddText(const QString& text)
{
    {
        // The lock is released at the end of this block because ApplyNextUpdate takes m_lock
        // again.
        TMXLock lock(m_lock);
        m_updates.push_back(TUpdateDetails{0, text, ukDone});
    }
    // Callers are always on the window's thread, so the update is applied directly.
    ApplyNextUpdate();
    // Commands block right after posting; let the list repaint first.
    QCoreApplication::processEvents();
}

void TProgressView::ApplyNextUpdate()
{
    TMXLock lock(m_lock);
    if (m_updates.empty())
        return;
    const TUpdateDetails update = m_updates.front();
    for (auto& [name, view] : m_views) {
        // The QPointer turns null once its list is destroyed, so that view is skipped but stays
        // registered.
        if (view.ListBox)
            ApplyToListBox(*view.ListBox, update);
    }
    m_updates.pop_front();
}

void TProgressView::ApplyToListBox(TListBox& listBox, const TUpdateDetails& update) const
{
    listBox.addItem(update.Text);
    const int width = listBox.TextWidth(update.Text);
    if (width > listBox.ScrollWidth())
        listBox.SetScrollWidth(width);
    if (m_maxLines != 0) {
        // With a limit of 3 and 5 lines, items 0 are taken twice, leaving 3; each taken item is
        // deleted when its unique_ptr leaves scope.
        while (listBox.count() > m_maxLines)
            std::unique_ptr<QListWidgetItem> first(listBox.takeItem(0));
    }
    listBox.scrollToBottom();
}

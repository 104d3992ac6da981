#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

class TListBox;

// Carries short progress messages to the lists that show them: each update is
// queued, then applied to every registered view in order of the view's name.
class TProgressView
{
public:
    enum TUpdateKind : uint16_t
    {
        ukSetMax = 1,
        ukSetPosition = 2,
        ukReset = 3,
        ukDone = 4,
        ukMarquee = 6
    };

    struct TUpdateDetails
    {
        int32_t Value = 0;
        QString Text;
        uint16_t Kind = ukDone;
    };

    // The display targets of one view. Only list targets can be registered.
    struct TUpdateView
    {
        QPointer<TListBox> ListBox;
    };

    TProgressView() = default;
    TProgressView(const TProgressView&) = delete;
    TProgressView& operator=(const TProgressView&) = delete;

    // A second registration under a name already taken changes nothing.
    void RegisterView(const QString& name, TListBox* listBox);

    // Shows the text in every view at once, then lets the window repaint.
    void AddText(const QString& text);

    // Line limit of list targets; 0 means no limit.
    int32_t MaxLines() const { return m_maxLines; }
    void SetMaxLines(int32_t maxLines) { m_maxLines = maxLines; }

private:
    void ApplyNextUpdate();
    void ApplyToListBox(TListBox& listBox, const TUpdateDetails& update) const;

    std::mutex m_lock;
    std::deque<TUpdateDetails> m_updates;
    std::map<QString, TUpdateView> m_views;
    int32_t m_maxLines = 0;
};

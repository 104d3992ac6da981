#pragma once

#include "ui/dialogs/Dialogs.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Answers the program's boxes from a script, in order. A box that nobody
// expected, or that differs from the next expected one, is recorded as a
// problem and answered in the most harmless way (No, Cancel, rejected).
class TScriptedDialogs : public TDialogs
{
public:
    enum class TKind
    {
        Message,
        Question,
        Folder,
        OpenFile,
        Dialog,
        SaveFile,
        Offer
    };

    // What a box showed.
    struct TShown
    {
        TKind Kind;
        TBoxIcon Icon = TBoxIcon::None;
        QString Title;
        QString Text;   // message text, the dialog's object name, the file dialog's folder, or the
                        // suggested file
        QString Detail; // the second text of a message with detail, or the file dialog's filter
        TDefaultButton Default = TDefaultButton::Yes; // of a question
        QString Offer{};                               // the caption of a message's offer button
    };

    // A scripted dialog is shown (not modally), handed to the handler, and the
    // dialog's result is returned. The handler must leave it closed.
    using TDialogHandler = std::function<void(QDialog&)>;

    void ExpectMessage(TBoxIcon icon, const QString& text);
    // A message whose whole text matches the pattern (one that holds a count, say).
    void ExpectMessage(TBoxIcon icon, const QRegularExpression& pattern);
    // A message with an offer button, which is pressed when `take` is true.
    void ExpectOffer(TBoxIcon icon, const QString& text, bool take);
    void ExpectQuestion(const QString& text, bool yes);
    // A question whose whole text matches the pattern (one that names the time, say).
    void ExpectQuestion(const QRegularExpression& pattern, bool yes);
    void ExpectFolder(std::optional<QString> folder);
    // The file-open dialog, answered with a path or cancelled.
    void ExpectOpenFile(std::optional<QString> path);
    void ExpectDialog(const QString& objectName, TDialogHandler handler);
    // The save-file picker, whatever it suggests, answered with `path`.
    void ExpectSaveFile(std::optional<QString> path);

    void Message(QWidget* parent, TBoxIcon icon, const QString& title,
                 const QString& text) override;
    // Scripted like a message; the detail is recorded in Shown().
    void MessageWithDetail(QWidget* parent, TBoxIcon icon, const QString& title,
                           const QString& text, const QString& detail) override;
    bool MessageWithOffer(QWidget* parent, TBoxIcon icon, const QString& title, const QString& text,
                          const QString& detail, const QString& offer) override;
    using TDialogs::Question;
    bool Question(QWidget* parent, const QString& title, const QString& text,
                  TDefaultButton defaultButton) override;
    std::optional<QString> PickFolder(QWidget* parent) override;
    std::optional<QString> OpenFile(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filter) override;
    int Exec(QDialog& dialog) override;
    std::optional<QString> PickSaveFile(QWidget* parent, const QString& title,
                                        const QString& suggested,
                                        const QStringList& filters) override;

    const std::vector<TShown>& Shown() const { return m_shown; }
    // Unexpected or mismatched boxes, and expected boxes that never came.
    QStringList Problems() const;
    // Forgets the script, what was shown and the problems.
    void Reset();

private:
    struct TExpected
    {
        TKind Kind;
        TBoxIcon Icon = TBoxIcon::None;
        QString Text;
        bool Yes = false;
        std::optional<QString> Path; // chosen folder or file
        TDialogHandler Handler;
        std::optional<QRegularExpression> Pattern = std::nullopt;
    };

    // The next expectation when it is of this kind and text; else records a problem.
    std::optional<TExpected> Take(TKind kind, const QString& text);

    std::deque<TExpected> m_expected;
    std::vector<TShown> m_shown;
    QStringList m_problems;
};

// Installs a scripted implementation for the life of the object and puts the
// previous one back afterwards.
class TScriptedDialogsScope
{
public:
    TScriptedDialogsScope();
    ~TScriptedDialogsScope();
    TScriptedDialogsScope(const TScriptedDialogsScope&) = delete;
    TScriptedDialogsScope& operator=(const TScriptedDialogsScope&) = delete;

    TScriptedDialogs& operator*() const { return *m_dialogs; }
    TScriptedDialogs* operator->() const { return m_dialogs; }

private:
    TScriptedDialogs* m_dialogs;
    std::unique_ptr<TDialogs> m_previous;
};

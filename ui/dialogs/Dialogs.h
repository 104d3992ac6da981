#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

enum class TBoxIcon
{
    None,
    Information,
    Question,
    Warning,
    Error
};

// The button a question box leaves focused, the one Enter presses.
enum class TDefaultButton
{
    Yes,
    No
};

// Every message box, question box, folder picker and modal dialog of the program
// goes through this interface, so that tests can answer them without a person.
class TDialogs
{
public:
    virtual ~TDialogs() = default;

    // A message with one OK button.
    virtual void Message(QWidget* parent, TBoxIcon icon, const QString& title,
                         const QString& text) = 0;
    // The same, with a second text below the message that says why and what
    // to do; the operator can select and copy it.
    virtual void MessageWithDetail(QWidget* parent, TBoxIcon icon, const QString& title,
                                   const QString& text, const QString& detail) = 0;
    // A message with OK and a second button that offers another way on (its
    // caption is `offer`); true when the offer was taken. The detail shows as
    // MessageWithDetail's.
    virtual bool MessageWithOffer(QWidget* parent, TBoxIcon icon, const QString& title,
                                  const QString& text, const QString& detail,
                                  const QString& offer) = 0;
    // A question with Yes and No and the question icon; true for Yes.
    bool Question(QWidget* parent, const QString& title, const QString& text)
    {
        return Question(parent, title, text, TDefaultButton::Yes);
    }
    // The same, with No as the default where Yes could lose data.
    virtual bool Question(QWidget* parent, const QString& title, const QString& text,
                          TDefaultButton defaultButton) = 0;
    // The folder picker; no value when the user cancels.
    virtual std::optional<QString> PickFolder(QWidget* parent) = 0;
    // The file-open dialog, starting in folder and showing the files the
    // filter names ("Name (*.ext);;..."); no value when the user cancels.
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& title,
                                            const QString& folder, const QString& filter) = 0;
    // Shows a dialog modally and returns its result code.
    virtual int Exec(QDialog& dialog) = 0;
    // The save-file picker, starting at `suggested`, with filters such as
    // "PNG image (*.png)"; a name typed without a suffix gets the chosen
    // filter's. It does not ask before a file is replaced: the caller asks
    // for the name as returned. No value when the user cancels.
    virtual std::optional<QString> PickSaveFile(QWidget* parent, const QString& title,
                                                const QString& suggested,
                                                const QStringList& filters) = 0;
};

// The real boxes, on Qt's message box and file dialog.
class TQtDialogs : public TDialogs
{
public:
    void Message(QWidget* parent, TBoxIcon icon, const QString& title,
                 const QString& text) override;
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
};

// The implementation in use; TQtDialogs unless another was installed.
TDialogs& Dialogs();

// Replaces the implementation in use and hands back the previous one.
std::unique_ptr<TDialogs> InstallDialogs(std::unique_ptr<TDialogs> dialogs);

// The application's title, used where a box has no title of its own.
QString ApplicationTitle();

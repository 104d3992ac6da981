/*
 * Stands in for the program's dialogs during UI tests, answering each box from a queue of
 * expectations that the test fills in advance with the Expect methods. Every override first
 * records what it was asked to show in m_shown, then calls Take to pop the next expectation. Take
 * pops only when the kind and text match that expectation. On a mismatch, or when the queue is
 * empty, it logs a problem and the override gives a no, cancelled or rejected answer. Problems
 * gathers these together with any expectations still queued, and TScriptedDialogsScope swaps the
 * scripted set in for its own lifetime.
 */
#include "ScriptedDialogs.h"

#include <QDebug>
#include <QDialog>

namespace {

// Gives the wording used in problem texts; the trailing return covers a value outside the listed
// enumerators.
const char* KindName(TScriptedDialogs::TKind kind)
{
    switch (kind) {
    case TScriptedDialogs::TKind::Message:
        return "message box";
    case TScriptedDialogs::TKind::Question:
        return "question box";
    case TScriptedDialogs::TKind::Folder:
        return "folder picker";
    case TScriptedDialogs::TKind::OpenFile:
        return "file dialog";
    case TScriptedDialogs::TKind::Dialog:
        return "dialog";
    case TScriptedDialogs::TKind::SaveFile:
        return "save-file picker";
    case TScriptedDialogs::TKind::Offer:
        return "message box with an offer";
    }
    return "box";
}

// Anchors the pattern so that it must match the whole text, keeping its options; "\\d+ cores" then
// matches "8 cores" but no longer "8 of 8 cores".
QRegularExpression Whole(const QRegularExpression& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern.pattern()),
                              pattern.patternOptions());
}

} // namespace

void TScriptedDialogs::ExpectMessage(TBoxIcon icon, const QString& text)
{
    // An exact-text message; with no Pattern set, Take compares Text for equality.
    m_expected.push_back(TExpected{TKind::Message, icon, text, false, std::nullopt, nullptr});
}

void TScriptedDialogs::ExpectMessage(TBoxIcon icon, const QRegularExpression& pattern)
{
    // Text holds the pattern's source only so that problem reports can quote it; the anchored copy
    // in Pattern is what Take matches against.
    m_expected.push_back(TExpected{TKind::Message, icon, pattern.pattern(), false, std::nullopt,
                                   nullptr, Whole(pattern)});
}

void TScriptedDialogs::ExpectOffer(TBoxIcon icon, const QString& text, bool take)
{
    // The answer for the offer button is kept in Yes, which MessageWithOffer returns.
    m_expected.push_back(TExpected{TKind::Offer, icon, text, take, std::nullopt, nullptr});
}

void TScriptedDialogs::ExpectQuestion(const QString& text, bool yes)
{
    m_expected.push_back(
        TExpected{TKind::Question, TBoxIcon::Question, text, yes, std::nullopt, nullptr});
}

void TScriptedDialogs::ExpectQuestion(const QRegularExpression& pattern, bool yes)
{
    m_expected.push_back(TExpected{TKind::Question, TBoxIcon::Question, pattern.pattern(), yes,
                                   std::nullopt, nullptr, Whole(pattern)});
}

// Passing std::nullopt scripts the picker as cancelled, since PickFolder hands the stored Path
// back as it is.
void TScriptedDialogs::ExpectFolder(std::optional<QString> folder)
{
    m_expected.push_back(
        TExpected{TKind::Folder, TBoxIcon::None, QString(), false, std::move(folder), nullptr});
}

void TScriptedDialogs::ExpectOpenFile(std::optional<QString> path)
{
    m_expected.push_back(
        TExpected{TKind::OpenFile, TBoxIcon::None, QString(), false, std::move(path), nullptr});
}

void TScriptedDialogs::ExpectDialog(const QString& objectName, TDialogHandler handler)
{
    // The object name is kept as Text, so Exec matches the dialog by its objectName.
    m_expected.push_back(TExpected{TKind::Dialog, TBoxIcon::None, objectName, false, std::nullopt,
                                   std::move(handler)});
}

void TScriptedDialogs::ExpectSaveFile(std::optional<QString> path)
{
    m_expected.push_back(
        TExpected{TKind::SaveFile, TBoxIcon::None, QString(), false, std::move(path), nullptr});
}

std::optional<TScriptedDialogs::TExpected> TScriptedDialogs::Take(TKind kind, const QString& text)
{
    // An empty problem means the front expectation fits; any text set below turns the call into a
    // refusal.
    QString problem;
    if (m_expected.empty()) {
        // Text is quoted so that a box with blank text still shows up clearly in the report.
        problem = QStringLiteral("unexpected %1: \"%2\"").arg(KindName(kind), text);
    } else if (const TExpected& front = m_expected.front();
               front.Kind != kind ||
               (front.Pattern ? !front.Pattern->match(text).hasMatch() : front.Text != text)) {
        // A mismatched expectation is not popped, so it stays at the front and every following box
        // is also compared against it.
        problem = QStringLiteral("expected %1 \"%2\", got %3 \"%4\"")
                      .arg(KindName(m_expected.front().Kind), m_expected.front().Text,
                           KindName(kind), text);
    }
    if (!problem.isEmpty()) {
        // Each problem is also printed at once, so the log shows it next to whatever the test was
        // doing at the time.
        qWarning().noquote() << problem;
        m_problems.append(problem);
        return std::nullopt;
    }
    // Moving out of the front before popping keeps the handler and pattern without copying them.
    TExpected next = std::move(m_expected.front());
    m_expected.pop_front();
    return next;
}

void TScriptedDialogs::Message(QWidget*, TBoxIcon icon, const QString& title, const QString& text)
{
    // The box is recorded before Take runs, so Shown() lists it even when it was unexpected.
    m_shown.push_back(TShown{TKind::Message, icon, title, text, QString()});
    const std::optional<TExpected> expected = Take(TKind::Message, text);
    // The icon is checked only after kind and text have matched, and a wrong icon is a separate
    // problem that still counts as consuming the expectation.
    if (expected && expected->Icon != icon) {
        m_problems.append(QStringLiteral("message box \"%1\" shown with icon %2, expected %3")
                              .arg(text)
                              .arg(static_cast<int>(icon))
                              .arg(static_cast<int>(expected->Icon)));
    }
}

void TScriptedDialogs::MessageWithDetail(QWidget* parent, TBoxIcon icon, const QString& title,
                                         const QString& text, const QString& detail)
{
    // Message pushes exactly one entry onto m_shown, so back() is that entry and takes the detail.
    Message(parent, icon, title, text);
    m_shown.back().Detail = detail;
}

bool TScriptedDialogs::MessageWithOffer(QWidget*, TBoxIcon icon, const QString& title,
                                        const QString& text, const QString& detail,
                                        const QString& offer)
{
    TShown shown{TKind::Offer, icon, title, text, detail};
    shown.Offer = offer;
    m_shown.push_back(shown);
    // Offers are a kind of their own, so an ExpectMessage for the same text does not satisfy this
    // box.
    const std::optional<TExpected> expected = Take(TKind::Offer, text);
    if (expected && expected->Icon != icon) {
        m_problems.append(QStringLiteral("message box \"%1\" shown with icon %2, expected %3")
                              .arg(text)
                              .arg(static_cast<int>(icon))
                              .arg(static_cast<int>(expected->Icon)));
    }
    // An unmatched box returns false, so the offer is treated as declined.
    return expected && expected->Yes;
}

bool TScriptedDialogs::Question(QWidget*, const QString& title, const QString& text,
                                TDefaultButton defaultButton)
{
    // The default button is kept only for Shown(); it does not affect the answer.
    m_shown.push_back(
        TShown{TKind::Question, TBoxIcon::Question, title, text, QString(), defaultButton});
    // The icon is fixed to Question, so no icon check is needed here.
    const std::optional<TExpected> expected = Take(TKind::Question, text);
    return expected && expected->Yes;
}

std::optional<QString> TScriptedDialogs::PickFolder(QWidget*)
{
    m_shown.push_back(TShown{TKind::Folder, TBoxIcon::None, QString(), QString(), QString()});
    // The text is blank here and in ExpectFolder's entries, so only the kind decides the match.
    const std::optional<TExpected> expected = Take(TKind::Folder, QString());
    if (!expected)
        return std::nullopt;
    return expected->Path;
}

std::optional<QString> TScriptedDialogs::PickSaveFile(QWidget*, const QString& title,
                                                      const QString& suggested, const QStringList&)
{
    // The suggested name is recorded as Text, but it is not matched and the filters are ignored,
    // so the scripted path is returned whatever is suggested.
    m_shown.push_back(TShown{TKind::SaveFile, TBoxIcon::None, title, suggested, QString()});
    const std::optional<TExpected> expected = Take(TKind::SaveFile, QString());
    if (!expected)
        return std::nullopt;
    return expected->Path;
}

std::optional<QString> TScriptedDialogs::OpenFile(QWidget*, const QString& title,
                                                  const QString& folder, const QString& filter)
{
    m_shown.push_back(TShown{TKind::OpenFile, TBoxIcon::None, title, folder, filter});
    const std::optional<TExpected> expected = Take(TKind::OpenFile, QString());
    if (!expected)
        return std::nullopt;
    return expected->Path;
}

int TScriptedDialogs::Exec(QDialog& dialog)
{
    m_shown.push_back(TShown{TKind::Dialog, TBoxIcon::None, dialog.windowTitle(),
                             dialog.objectName(), QString()});
    const std::optional<TExpected> expected = Take(TKind::Dialog, dialog.objectName());
    if (!expected)
        return QDialog::Rejected;
    // Setting Rejected first means that a handler which closes the dialog without accepting it
    // yields Rejected, not a result left over from earlier.
    dialog.setResult(QDialog::Rejected);
    // The dialog is shown without a modal loop, so the handler runs straight away and can work
    // with its widgets synchronously.
    dialog.show();
    if (expected->Handler)
        expected->Handler(dialog);
    // A dialog still visible after its handler is hidden here so that no window outlives the call;
    // the result it returns is whatever the handler left.
    if (dialog.isVisible()) {
        m_problems.append(
            QStringLiteral("dialog \"%1\" was left open by its script").arg(dialog.objectName()));
        dialog.hide();
    }
    return dialog.result();
}

QStringList TScriptedDialogs::Problems() const
{
    // Working on a copy keeps the method const and lets repeated calls return the same list
    // without adding the leftover expectations twice.
    QStringList problems = m_problems;
    for (const TExpected& expected : m_expected)
        problems.append(QStringLiteral("expected %1 \"%2\" never came")
                            .arg(KindName(expected.Kind), expected.Text));
    return problems;
}

void TScriptedDialogs::Reset()
{
    // All three lists are cleared together, so a Problems() call after this reports nothing until
    // new boxes arrive.
    m_expected.clear();
    m_shown.clear();
    m_problems.clear();
}

TScriptedDialogsScope::TScriptedDialogsScope()
{
    // A raw pointer is kept for operator* and operator->, because ownership passes to
    // InstallDialogs on the next line.
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    // Whatever was installed before is kept in m_previous and reinstalled by the destructor.
    m_previous = InstallDialogs(std::move(dialogs));
}

TScriptedDialogsScope::~TScriptedDialogsScope()
{
    // The scripted set is replaced here, so m_dialogs must not be used after this scope ends.
    InstallDialogs(std::move(m_previous));
}

/*
 * Implements TDialogs on Qt's QMessageBox and QFileDialog, and keeps the implementation in use in
 * one function-local static. Dialogs() creates a TQtDialogs there on first use, and InstallDialogs
 * swaps in another. Each box is built on the stack and shown modally with exec. The file pickers
 * turn the empty path Qt returns on cancel into no value.
 */
#include "ui/dialogs/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// TBoxIcon::None, like any value outside the listed cases, falls through to NoIcon.
QMessageBox::Icon BoxIcon(TBoxIcon icon)
{
    switch (icon) {
    case TBoxIcon::Information:
        return QMessageBox::Information;
    case TBoxIcon::Question:
        return QMessageBox::Question;
    case TBoxIcon::Warning:
        return QMessageBox::Warning;
    case TBoxIcon::Error:
        return QMessageBox::Critical;
    case TBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Starts empty and owns the implementation in use.
std::unique_ptr<TDialogs>& Current()
{
    static std::unique_ptr<TDialogs> current;
    return current;
}

} // namespace

void TQtDialogs::Message(QWidget* parent, TBoxIcon icon, const QString& title, const QString& text)
{
    QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
}

namespace {

void SetDetail(QMessageBox& box, const QString& detail)
{
    // Plain text, so characters that look like markup show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    // The detail may hold a command to type: let it be copied.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
}

} // namespace

void TQtDialogs::MessageWithDetail(QWidget* parent, TBoxIcon icon, const QString& title,
                                   const QString& text, const QString& detail)
{
    QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok, parent);
    SetDetail(box, detail);
    box.exec();
}

bool TQtDialogs::MessageWithOffer(QWidget* parent, TBoxIcon icon, const QString& title,
                                  const QString& text, const QString& detail, const QString& offer)
{
    QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok, parent);
    // An empty detail adds no second text at all.
    if (!detail.isEmpty())
        SetDetail(box, detail);
    QPushButton* taken = box.addButton(offer, QMessageBox::AcceptRole);
    // OK stays both default and escape button, so Enter or Escape never takes the offer, and
    // closing the box returns false.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == taken;
}

bool TQtDialogs::Question(QWidget* parent, const QString& title, const QString& text,
                          TDefaultButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultButton == TDefaultButton::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> TQtDialogs::PickFolder(QWidget* parent)
{
    // Qt falls back to its own folder dialog when the system one cannot be used.
    const QString folder = QFileDialog::getExistingDirectory(parent);
    // An empty path, as on cancel, gives no value.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> TQtDialogs::OpenFile(QWidget* parent, const QString& title,
                                            const QString& folder, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, folder, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

int TQtDialogs::Exec(QDialog& dialog)
{
    return dialog.exec();
}

std::optional<QString> TQtDialogs::PickSaveFile(QWidget* parent, const QString& title,
                                                const QString& suggested,
                                                const QStringList& filters)
{
    // Starts as the first filter and receives the one the user picked; with no filters it is an
    // empty string.
    QString filter = filters.value(0);
    const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filters.join(";;"),
                                                      &filter, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    // A typed suffix is kept even when it differs from the chosen filter's.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    // "PNG image (*.png)" gives ".png".
    const QRegularExpressionMatch suffix =
        QRegularExpression(QStringLiteral("\\*(\\.[A-Za-z0-9]+)")).match(filter);
    // Typing "report" under "PNG image (*.png)" returns "report.png"; a filter with no "*.ext"
    // leaves the path as typed.
    return suffix.hasMatch() ? path + suffix.captured(1) : path;
}

TDialogs& Dialogs()
{
    auto& current = Current();
    // Created lazily, so tests can install their own before anything is shown.
    if (!current)
        current = std::make_unique<TQtDialogs>();
    return *current;
}

// The caller owns the returned previous implementation; installing null makes the next Dialogs()
// call create a fresh TQtDialogs.
std::unique_ptr<TDialogs> InstallDialogs(std::unique_ptr<TDialogs> dialogs)
{
    auto& current = Current();
    std::unique_ptr<TDialogs> previous = std::move(current);
    current = std::move(dialogs);
    return previous;
}

QString ApplicationTitle()
{
    return QStringLiteral("ECM");
}

/*
 * Catches any exception thrown while Qt delivers an event and shows its message in an error box.
 * notify then reports the event as not handled, and the event loop goes on.
 */
#include "ui/main/Application.h"

#include "platform/Exception.h"
#include "ui/dialogs/Dialogs.h"

TECMApplication::TECMApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TECMApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Exceptions of the program's own Exception type show their Message; any other
        // std::exception shows what() read as UTF-8.
        ShowException(ExceptionMessage(error));
    } catch (...) {
        // A thrown value that is not a std::exception is shown with an empty message.
        ShowException(QString());
    }
    return false;
}

QString ExceptionMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}

void ShowException(const QString& message)
{
    // Runs inside a catch handler: a box that fails to show must not end the program.
    try {
        Dialogs().Message(nullptr, TBoxIcon::Error, ApplicationTitle(), message);
    } catch (...) {
    }
}

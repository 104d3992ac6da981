#pragma once

#include <QApplication>
#include <QString>
#include <exception>

// The application object: an exception that escapes an event handler is shown
// in an error box with its message and the message loop goes on.
class TECMApplication : public QApplication
{
public:
    TECMApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The message an escaping exception is shown with.
QString ExceptionMessage(const std::exception& error);

// Shows an escaped exception's message in an error box.
void ShowException(const QString& message);

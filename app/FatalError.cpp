/*
 * Reports an escaped exception and yields ExitFatal; a null pointer, a non-standard exception or
 * an empty message is reported as 'fatal error'.
 */
#include "app/FatalError.h"

#include "ui/main/Application.h"

int ReportFatalError(std::exception_ptr error, const std::function<void(const QString&)>& report)
{
    QString message;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& escaped) {
        message = ExceptionMessage(escaped);
    } catch (...) {
    }
    report(message.isEmpty() ? QStringLiteral("fatal error") : message);
    return ExitFatal;
}

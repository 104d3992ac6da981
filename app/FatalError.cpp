#include "app/FatalError.h"

#include "ui/main/Application.h"

#include <exception>

int RunUntilFatal(const std::function<int()>& body,
                  const std::function<void(const QString&)>& report)
{
    try {
        return body();
    } catch (const std::exception& error) {
        report(ExceptionMessage(error));
    } catch (...) {
        report(QString());
    }
    return ExitFatal;
}

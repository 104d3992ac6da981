#pragma once

#include <QString>
#include <exception>
#include <functional>

// The exit status of a run that a fatal error ended.
inline constexpr int ExitFatal = 1;

// For an exception that ended the program's run: hands its message to
// `report` ("fatal error" when it carries none) and gives ExitFatal, so that
// a script or a service manager sees the failure.
int ReportFatalError(std::exception_ptr error, const std::function<void(const QString&)>& report);

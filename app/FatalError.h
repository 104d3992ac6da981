#pragma once

#include <QString>
#include <functional>

// The exit status of a run that a fatal error ended.
inline constexpr int ExitFatal = 1;

// Runs the program's body and gives its exit status. An exception that
// escapes the body is a fatal error: `report` gets its message (empty when it
// carries none) and the status is ExitFatal, so that a script or a service
// manager sees the failure.
int RunUntilFatal(const std::function<int()>& body,
                  const std::function<void(const QString&)>& report);

#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>

class TSerialPort;

// Reads and drops what the unit sends until nothing has come for `quiet`,
// for at most `limit`: after a download was stopped the unit goes on sending
// the rest of its memory, which must not be taken for the reply to the next
// command. Between reads `pass` runs with the bytes dropped so far (the
// window repaints there). True once the line was quiet; false when it was
// still busy at the limit, or the port is not open.
bool bWaitForQuietLine(TSerialPort& port, std::chrono::milliseconds quiet,
                       std::chrono::milliseconds limit,
                       const std::function<void(qint64 dropped)>& pass = {});

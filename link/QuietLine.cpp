/*
 * Drains the unit's leftover output by reading in short slices and tracking the time of the last
 * byte, all inside one exchange on the port.
 */
#include "link/QuietLine.h"

#include "link/SerialPort.h"

#include <algorithm>
#include <array>

namespace {

using TClock = std::chrono::steady_clock;

// Short reads keep the window's passes frequent.
constexpr std::chrono::milliseconds Slice{100};

} // namespace

bool bWaitForQuietLine(TSerialPort& port, std::chrono::milliseconds quiet,
                       std::chrono::milliseconds limit,
                       const std::function<void(qint64 dropped)>& pass)
{
    TSerialPort::TExchange exchange(port);
    if (!port.bIsOpen())
        return false;
    std::array<char, 512> buffer{};
    const TClock::time_point end = TClock::now() + limit;
    TClock::time_point lastByte = TClock::now();
    qint64 dropped = 0;
    for (;;) {
        const TClock::time_point now = TClock::now();
        // Checked before the limit, so a line that turns quiet just as the limit falls still
        // counts as quiet; a line silent from the start returns after one quiet period.
        if (now - lastByte >= quiet)
            return true;
        if (now >= end || port.bAborted() || !port.bIsOpen())
            return false;
        // Example: quiet 300 ms with 40 ms left to the limit gives a read of 40 ms; a read never
        // lasts more than 100 ms.
        const auto wait =
            std::min({Slice, std::chrono::ceil<std::chrono::milliseconds>(end - now), quiet});
        // One byte of the 512 is kept back for the terminator iRxNumChars writes.
        const unsigned got =
            port.iRxNumChars(buffer.data(), unsigned(buffer.size() - 1), unsigned(wait.count()));
        if (got > 0) {
            dropped += got;
            lastByte = TClock::now();
        }
        if (pass)
            pass(dropped);
    }
}

/*
 * Turns termination signals into calls on the event loop through a self-pipe. OnSignal writes the
 * signal's number as one byte into a non-blocking pipe. A QSocketNotifier on the read end wakes
 * the loop, and Arrived drains the pipe, calling the handler once per byte. The pipe and the
 * former actions live at file scope, so a second instance created while one lives finds the pipe
 * open and stays uninstalled.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Signals{SIGTERM, SIGINT, SIGHUP};

int WakePipe[2] = {-1, -1};
struct sigaction Former[Signals.size()];

// Only async-signal-safe calls here: the event loop does the rest.
void OnSignal(int signal)
{
    // write may change errno under the code that the signal interrupted, so it is restored.
    const int saved = errno;
    const char byte = char(signal);
    // The pipe is non-blocking, so a full pipe drops the byte instead of stalling the handler.
    [[maybe_unused]] const ssize_t written = write(WakePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int)> handler)
    : m_handler(std::move(handler))
{
    // An open pipe means another instance already holds the signals.
    if (WakePipe[0] >= 0 || pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(WakePipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Arrived);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Signals.size(); ++i)
        sigaction(Signals[i], &action, &Former[i]);
    m_installed = true;
}

TTerminationSignals::~TTerminationSignals()
{
    if (!m_installed)
        return;
    for (size_t i = 0; i < Signals.size(); ++i)
        sigaction(Signals[i], &Former[i], nullptr);
    // The notifier goes before its descriptor is closed.
    m_notifier.reset();
    close(WakePipe[0]);
    close(WakePipe[1]);
    WakePipe[0] = WakePipe[1] = -1;
}

void TTerminationSignals::Arrived()
{
    char byte = 0;
    // Several signals may queue before the loop runs; each byte gives one call, and the loop ends
    // when the non-blocking read finds the pipe empty.
    while (read(WakePipe[0], &byte, 1) == 1) {
        if (m_handler)
            m_handler(int(byte));
    }
}

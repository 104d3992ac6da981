#include "sim/PtyServer.h"

#include "sim/SimulatedUnit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// One byte at 19200 baud, 8N1: ten bits.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 19200);
constexpr auto kHangUpPoll = std::chrono::milliseconds(100);
constexpr auto kLongestWait = std::chrono::milliseconds(200);

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

PtyServer::PtyServer(SimulatedUnit& unit, bool paced, bool verbose, LogFunction log)
    : m_unit(unit), m_paced(paced), m_verbose(verbose), m_log(std::move(log))
{
}

PtyServer::~PtyServer()
{
    if (m_master >= 0) {
        ::close(m_master);
    }
}

bool PtyServer::open(QString& error)
{
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = "Cannot open a pseudo-terminal: " + ErrnoText();
        return false;
    }
    m_path = QString::fromLocal8Bit(::ptsname(m_master));

    // Raw 8N1 at 19200 like the unit's line; the program sets its own mode
    // when it opens the port, this only covers simple terminal tools.
    termios mode{};
    if (::tcgetattr(slave, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::cfsetispeed(&mode, B19200);
        ::cfsetospeed(&mode, B19200);
        ::tcsetattr(slave, TCSANOW, &mode);
    }
    ::close(slave);

    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    if (::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
        error = "Cannot make the pseudo-terminal non-blocking: " + ErrnoText();
        return false;
    }
    return true;
}

bool PtyServer::slaveHeld() const
{
    pollfd fd{m_master, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0) {
        return m_connected;
    }
    return (fd.revents & POLLHUP) == 0;
}

void PtyServer::setConnected(bool connected)
{
    if (connected == m_connected) {
        return;
    }
    m_connected = connected;
    if (connected) {
        m_log("port " + m_path + " opened");
        m_nextWrite = Clock::now();
        return;
    }
    qsizetype dropped = 0;
    for (const QByteArray& message : m_pending) {
        dropped += message.size();
    }
    m_pending.clear();
    // What was already written stays queued in the pseudo-terminal for the
    // next program that opens it; a closed serial line would have lost it.
    const int slave = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
    m_log("port " + m_path + " closed; waiting for it to be opened again" +
          (dropped > 0 ? QStringLiteral(" (%1 unsent bytes dropped)").arg(dropped) : QString()));
}

void PtyServer::run(const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        if (!m_connected && slaveHeld()) {
            setConnected(true);
        }
        m_unit.advance(Clock::now());
        takeUnitOutput();

        if (!m_connected) {
            // A master without a slave reports hang-up at once, so poll by sleeping.
            std::this_thread::sleep_for(kHangUpPoll);
            continue;
        }

        const Clock::time_point now = Clock::now();
        pollfd fd{m_master, POLLIN, 0};
        if (!m_pending.empty() && now >= m_nextWrite) {
            fd.events |= POLLOUT;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(waitTime(now));
        const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                               static_cast<long>(wait.count() % 1'000'000'000)};
        const int ready = ::ppoll(&fd, 1, &timeout, nullptr);
        if (ready < 0) {
            if (errno != EINTR) {
                m_log("poll failed: " + ErrnoText());
                std::this_thread::sleep_for(kHangUpPoll);
            }
            continue;
        }
        if (fd.revents & POLLIN) {
            readInput();
        } else if (fd.revents & (POLLHUP | POLLERR)) {
            setConnected(false);
        }
        if (m_connected && (fd.revents & POLLOUT)) {
            writeOutput();
        }
    }
}

PtyServer::Clock::duration PtyServer::waitTime(Clock::time_point now) const
{
    Clock::duration wait = kLongestWait;
    if (const auto event = m_unit.nextEvent()) {
        wait = std::min(wait, *event - now);
    }
    if (!m_pending.empty() && m_nextWrite > now) {
        wait = std::min(wait, m_nextWrite - now);
    }
    return std::max(wait, Clock::duration::zero());
}

void PtyServer::readInput()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            const QByteArray bytes(buffer, n);
            if (m_verbose) {
                m_log("<< " + PrintableBytes(bytes));
            }
            m_unit.receive(bytes, Clock::now());
            takeUnitOutput();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        // EIO (or end of file): the last holder of the slave has closed it.
        setConnected(false);
        return;
    }
}

void PtyServer::takeUnitOutput()
{
    for (const QString& line : m_unit.takeLog()) {
        m_log(line);
    }
    for (QByteArray& message : m_unit.takeOutput()) {
        if (m_connected) {
            m_pending.push_back(std::move(message));
        }
    }
}

void PtyServer::writeOutput()
{
    // Paced: one message at a time, then as long a pause as the line would
    // need; each message goes out in one write so it is never split.
    while (!m_pending.empty()) {
        QByteArray& message = m_pending.front();
        const ssize_t n = ::write(m_master, message.constData(), message.size());
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                setConnected(false);
            }
            return;
        }
        if (m_verbose) {
            m_log(">> " + PrintableBytes(message.left(n)));
        }
        if (n == message.size()) {
            m_pending.pop_front();
        } else {
            message.remove(0, n);
        }
        if (m_paced) {
            m_nextWrite = Clock::now() + n * kByteTime;
            return;
        }
    }
}

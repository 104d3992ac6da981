/*
 * Wraps the master side of a pseudo-terminal. Open creates the pair, records the slave's path,
 * sets the slave to raw mode and closes it, so only other programs hold the slave. Wait sleeps in
 * ppoll until the master can move bytes. Read and Write then move them without blocking and map
 * errno to EIo. SlaveHeld and Read's Closed both depend on the master seeing a hangup while nobody
 * holds the slave.
 */
#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TPseudoTerminal::~TPseudoTerminal()
{
    if (m_master >= 0) {
        ::close(m_master);
    }
}

bool TPseudoTerminal::Open(QString& error)
{
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = "Cannot open a pseudo-terminal: " + errnoText();
        return false;
    }
    // The slave's name in the file system, such as "/dev/pts/3", which a program then opens as its
    // port.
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
    // O_NONBLOCK is added to the flags already set; on failure the master stays open until the
    // destructor closes it.
    if (::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
        error = "Cannot make the pseudo-terminal non-blocking: " + errnoText();
        return false;
    }
    return true;
}

bool TPseudoTerminal::SlaveHeld(bool onError) const
{
    // A zero timeout makes poll return at once; POLLHUP is set while no descriptor holds the
    // slave.
    pollfd fd{m_master, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0) {
        return onError;
    }
    return (fd.revents & POLLHUP) == 0;
}

int TPseudoTerminal::Wait(bool wantWrite, std::chrono::nanoseconds timeout, QString& error) const
{
    pollfd fd{m_master, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    // Example: 1.5 s, which is 1'500'000'000 ns, becomes {1, 500000000}.
    const timespec wait{static_cast<time_t>(timeout.count() / 1'000'000'000),
                        static_cast<long>(timeout.count() % 1'000'000'000)};
    if (::ppoll(&fd, 1, &wait, nullptr) < 0) {
        if (errno == EINTR) {
            // A signal that cuts the wait short counts as no readiness, so the caller just waits
            // again.
            return int(EReady::None);
        }
        error = errnoText();
        return -1;
    }
    int ready = int(EReady::None);
    // Readable wins over HungUp, so bytes left by a program that closed the slave are read before
    // the hangup is reported.
    if (fd.revents & POLLIN) {
        ready |= int(EReady::Readable);
    } else if (fd.revents & (POLLHUP | POLLERR)) {
        ready |= int(EReady::HungUp);
    }
    if (fd.revents & POLLOUT) {
        ready |= int(EReady::Writable);
    }
    return ready;
}

TPseudoTerminal::EIo TPseudoTerminal::Read(QByteArray& bytes)
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            return EIo::Done;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return EIo::WouldBlock;
        }
        // EIO (or end of file): the last holder of the slave has closed it.
        return EIo::Closed;
    }
}

TPseudoTerminal::EIo TPseudoTerminal::Write(const QByteArray& bytes, qsizetype& written)
{
    written = 0;
    const ssize_t n = ::write(m_master, bytes.constData(), bytes.size());
    if (n < 0) {
        // EINTR is treated like EAGAIN, so the caller retries with written at 0.
        return errno == EAGAIN || errno == EINTR ? EIo::WouldBlock : EIo::Closed;
    }
    written = n;
    return EIo::Done;
}

void TPseudoTerminal::FlushSlaveInput() const
{
    // O_NOCTTY keeps the slave from becoming our controlling terminal, and O_NONBLOCK keeps the
    // open from waiting.
    const int slave = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
}

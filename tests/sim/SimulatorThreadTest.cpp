/*
 * Runs a SimulatorThread in the background and talks to it over its pseudo-terminal as a serial
 * client would. Before start it reports its serial and core count but no port; after start it
 * reports a /dev/pts path, and a second start fails naming that port. The test writes "H" in raw
 * mode, reads up to the prompt, then destroys the object and expects that to finish within 5 s.
 * The log callback may be called from the simulator's thread, so the shared list is only touched
 * under logLock, the final check included.
 */
#include "sim/SimulatorThread.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Reads from fd until the text holds the unit's prompt or time runs out.
QByteArray ReadUntilPrompt(int fd, std::chrono::milliseconds limit)
{
    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The loop stops at the first '>', so bytes that came after it in the same read stay in the
    // result. The 50 ms poll timeout lets the deadline be checked while nothing arrives.
    while (!received.contains('>') && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        char buffer[256];
        // A read that returns 0 or -1 adds nothing, and the loop polls again until the prompt or
        // the deadline.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
        }
    }
    return received;
}

} // namespace

// The unit served from a background thread answers on its pseudo-terminal as
// a unit on a serial line would, and stops with the object.
TEST(SimulatorThread, AnswersOnItsPortAndStopsWithTheObject)
{
    std::mutex logLock;
    QStringList log;
    SimulatedUnit::Options options;
    options.initialCores = 2;
    auto simulator = std::make_unique<SimulatorThread>(options, true, [&](const QString& line) {
        const std::lock_guard lock(logLock);
        log.append(line);
    });
    EXPECT_EQ(simulator->serial(), QByteArray("AQT8-012"));
    EXPECT_EQ(simulator->initialCores(), 2);
    EXPECT_TRUE(simulator->portPath().isEmpty());

    QString error;
    ASSERT_TRUE(simulator->start(error)) << error.toStdString();
    const QString port = simulator->portPath();
    EXPECT_TRUE(port.startsWith("/dev/pts/")) << port.toStdString();
    // While running, a second start must fail, and its message must name the port that is already
    // open.
    EXPECT_FALSE(simulator->start(error));
    EXPECT_TRUE(error.contains(port)) << error.toStdString();

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. Raw mode keeps the
    // line discipline from echoing the "H" or rewriting the CR LF pairs that the exact comparison
    // below expects.
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(fd, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &mode), 0);
    ASSERT_EQ(::write(fd, "H", 1), 1);
    const QByteArray answer = ReadUntilPrompt(fd, 10s);
    ::close(fd);
    EXPECT_EQ(answer, QByteArray("\r\nECM V2.04\r\nSerial #AQT8-012\r\n>"));

    const auto stopping = std::chrono::steady_clock::now();
    // Reset destroys the simulator, which must also stop its thread; taking 5 s or more here fails
    // the test.
    simulator.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    const std::lock_guard lock(logLock);
    EXPECT_TRUE(log.contains("port " + port + " opened")) << log.join('\n').toStdString();
}

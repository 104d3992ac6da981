/*
 * Drives the simulated unit from a loop that polls the pseudo-terminal master. Bytes read go to
 * the unit, and the unit's answers wait in m_pending until the master is writable and, when paced,
 * until the previous message's line time has passed. m_connected tracks whether a program holds
 * the slave: slaveHeld() turns it on, and a hang-up or a failed read or write turns it off, which
 * also drops the queue. Each poll is bounded by waitTime(), so the unit's timed events still fire
 * while the line is quiet.
 */
#include "sim/PtyServer.h"

#include "sim/SimulatedUnit.h"

#include <thread>

namespace {

// One byte at 19200 baud, 8N1: ten bits.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 19200);
constexpr auto kHangUpPoll = std::chrono::milliseconds(100);
constexpr auto kLongestWait = std::chrono::milliseconds(200);

} // namespace

PtyServer::PtyServer(SimulatedUnit& unit, bool paced, bool verbose, LogFunction log)
    : m_unit(unit), m_paced(paced), m_verbose(verbose), m_log(std::move(log))
{
}

PtyServer::~PtyServer() = default;

// The slave path is kept for log lines and portPath(); on failure the terminal fills error and
// m_path keeps its old value.
bool PtyServer::open(QString& error)
{
    if (!m_terminal.Open(error)) {
        return false;
    }
    m_path = m_terminal.SlavePath();
    return true;
}

bool PtyServer::slaveHeld() const
{
    return m_terminal.SlaveHeld(m_connected);
}

// Repeated states are ignored, so each open and close is logged once. Opening resets m_nextWrite
// so that pacing left from a previous program does not delay the first answer.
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
    m_terminal.FlushSlaveInput();
    m_log("port " + m_path + " closed; waiting for it to be opened again" +
          (dropped > 0 ? QStringLiteral(" (%1 unsent bytes dropped)").arg(dropped) : QString()));
}

void PtyServer::run(const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        if (!m_connected && slaveHeld()) {
            setConnected(true);
        }
        // The unit advances even while no program holds the slave, so surveys and erasing finish
        // on time; its answers are then discarded by takeUnitOutput().
        m_unit.advance(Clock::now());
        takeUnitOutput();

        if (!m_connected) {
            // A master without a slave reports hang-up at once, so poll by sleeping.
            std::this_thread::sleep_for(kHangUpPoll);
            continue;
        }

        const Clock::time_point now = Clock::now();
        // Writability is asked for only when a message is due; otherwise a writable master would
        // end every wait at once.
        const bool wantWrite = !m_pending.empty() && now >= m_nextWrite;
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(waitTime(now));
        QString error;
        const int ready = m_terminal.Wait(wantWrite, wait, error);
        if (ready < 0) {
            m_log("poll failed: " + error);
            std::this_thread::sleep_for(kHangUpPoll);
            continue;
        }
        // When input and a hang-up are reported together, the input is read first; readInput()
        // ends the connection itself if a read then fails.
        if (ready & int(TPseudoTerminal::EReady::Readable)) {
            readInput();
        } else if (ready & int(TPseudoTerminal::EReady::HungUp)) {
            setConnected(false);
        }
        // m_connected is checked again because the read may just have ended the connection.
        if (m_connected && (ready & int(TPseudoTerminal::EReady::Writable))) {
            writeOutput();
        }
    }
}

// Example: with the unit's next event 50 ms away and a paced write due in 10 ms, the wait is 10
// ms. An overdue event gives a negative span, which is clamped to zero so the poll returns at
// once.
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

// Drains the master until it would block. Each chunk goes to the unit at once, so the answers join
// the queue in order. Any result other than Done or WouldBlock is taken to mean the program went
// away.
void PtyServer::readInput()
{
    for (;;) {
        QByteArray bytes;
        const TPseudoTerminal::EIo result = m_terminal.Read(bytes);
        if (result == TPseudoTerminal::EIo::Done) {
            if (m_verbose) {
                m_log("<< " + PrintableBytes(bytes));
            }
            m_unit.receive(bytes, Clock::now());
            takeUnitOutput();
            continue;
        }
        if (result == TPseudoTerminal::EIo::WouldBlock) {
            return;
        }
        setConnected(false);
        return;
    }
}

void PtyServer::takeUnitOutput()
{
    for (const QString& line : m_unit.takeLog()) {
        m_log(line);
    }
    // Answers made while no program holds the slave are dropped rather than kept for the next one.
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
        qsizetype n = 0;
        const TPseudoTerminal::EIo result = m_terminal.Write(message, n);
        if (result != TPseudoTerminal::EIo::Done) {
            if (result == TPseudoTerminal::EIo::Closed) {
                setConnected(false);
            }
            return;
        }
        if (m_verbose) {
            m_log(">> " + PrintableBytes(message.left(n)));
        }
        // After a partial write the rest of the message stays at the front, so the next write
        // continues the same message.
        if (n == message.size()) {
            m_pending.pop_front();
        } else {
            message.remove(0, n);
        }
        if (m_paced) {
            // The pause counts only the bytes just written: 40 bytes hold the next write back
            // about 20.8 ms.
            m_nextWrite = Clock::now() + n * kByteTime;
            return;
        }
    }
}

#pragma once

#include "platform/PseudoTerminal.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>

class SimulatedUnit;

// Serves a SimulatedUnit on the master side of a pseudo-terminal. The slave
// path is what the ECM program opens as its serial port. While no program
// holds the slave, the master reports a hang-up; the server then waits for
// the next program to open it instead of giving up.
class PtyServer
{
public:
    using Clock = std::chrono::steady_clock;
    using LogFunction = std::function<void(const QString&)>;

    PtyServer(SimulatedUnit& unit, bool paced, bool verbose, LogFunction log);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool open(QString& error);
    QString portPath() const { return m_path; }

    // Runs until stop becomes true (a signal handler may set it).
    void run(const std::atomic<bool>& stop);

private:
    bool slaveHeld() const;
    void setConnected(bool connected);
    void takeUnitOutput();
    void readInput();
    void writeOutput();
    Clock::duration waitTime(Clock::time_point now) const;

    SimulatedUnit& m_unit;
    bool m_paced;
    bool m_verbose;
    LogFunction m_log;
    TPseudoTerminal m_terminal;
    QString m_path;
    bool m_connected = false;
    std::deque<QByteArray> m_pending;
    Clock::time_point m_nextWrite{};
};

#pragma once

#include "sim/PtyServer.h"
#include "sim/SimulatedUnit.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

// A simulated unit served on its own pseudo-terminal from a background
// thread, for a program that needs a unit to talk to while it runs its own
// event loop. The unit and the port live until the object is destroyed.
class SimulatorThread
{
public:
    // log is called on the background thread.
    SimulatorThread(SimulatedUnit::Options options, bool paced, PtyServer::LogFunction log);
    ~SimulatorThread();
    SimulatorThread(const SimulatorThread&) = delete;
    SimulatorThread& operator=(const SimulatorThread&) = delete;

    // Opens the pseudo-terminal and starts serving; once only.
    bool start(QString& error);
    // The path to open as the unit's serial port; empty before start().
    QString portPath() const { return m_port; }
    // The unit's serial text, e.g. "AQT8-012".
    QByteArray serial() const { return m_serial; }
    int initialCores() const { return m_initialCores; }

private:
    PtyServer::LogFunction m_log;
    SimulatedUnit m_unit;
    PtyServer m_server;
    QByteArray m_serial;
    int m_initialCores = 0;
    QString m_port;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

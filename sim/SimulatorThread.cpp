/*
 * Owns a unit and its pseudo-terminal server and runs the server loop on one background thread.
 * The destructor sets the stop flag and joins that thread.
 */
#include "sim/SimulatorThread.h"

#include <exception>

SimulatorThread::SimulatorThread(SimulatedUnit::Options options, bool paced,
                                 PtyServer::LogFunction log)
    : m_log(log ? std::move(log) : [](const QString&) {}), m_unit(std::move(options)),
      m_server(m_unit, paced, false, m_log), m_serial(m_unit.serial()),
      m_initialCores(m_unit.coreCount())
{
}

SimulatorThread::~SimulatorThread()
{
    m_stop.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool SimulatorThread::start(QString& error)
{
    if (m_thread.joinable()) {
        error = "The simulated unit is already running on " + m_port;
        return false;
    }
    if (!m_server.open(error)) {
        return false;
    }
    m_port = m_server.portPath();
    m_thread = std::thread([this] {
        // An escaping exception would end the process, so failures are logged instead.
        try {
            m_server.run(m_stop);
        } catch (const std::exception& failure) {
            m_log(QStringLiteral("simulated unit stopped: ") +
                  QString::fromLocal8Bit(failure.what()));
        } catch (...) {
            m_log(QStringLiteral("simulated unit stopped"));
        }
    });
    return true;
}

#pragma once

#include "app/CommandLine.h"
#include "sim/SimulatorThread.h"

#include <QString>
#include <functional>
#include <memory>

class TFormECMMain;

// The port this run connects on when the command line names one: a port
// given with --port, or a simulated unit (--simulator) served on its own
// pseudo-terminal from a background thread. Neither is saved in the
// settings. Create it before the window and let it outlive the window, so
// the simulated unit is there for as long as the window's port.
class TRunPort
{
public:
    // Called from the simulated unit's thread with each line it logs.
    using TLog = std::function<void(const QString&)>;

    TRunPort() = default;
    ~TRunPort();
    TRunPort(const TRunPort&) = delete;
    TRunPort& operator=(const TRunPort&) = delete;

    // Starts the simulated unit when the command line asks for one, as a
    // unit of today paced like its line; false with a message when it
    // cannot start.
    bool Start(const TCommandLine& line, const TLog& log, QString& error);
    // The same with the simulated unit's options given.
    bool Start(const TCommandLine& line, const SimulatedUnit::Options& unit, bool paced,
               const TLog& log, QString& error);

    // Hands the port to the window for this run; nothing when none was named.
    void ApplyTo(TFormECMMain& window) const;
    // Lets the window offer a simulated unit, as --simulator starts it, when
    // it finds no port to connect on. Both must outlive the window.
    void OfferTo(TFormECMMain& window, const TLog& log);

    // Empty when the command line named no port.
    QString Port() const { return m_port; }
    bool Simulated() const { return m_simulator != nullptr; }

private:
    QString m_port;
    std::unique_ptr<SimulatorThread> m_simulator;
};

// How the window names the simulated unit's port.
QString SimulatedUnitDescription();

/*
 * Settles the port of a run: either the --port path unchanged, or the pseudo-terminal of a
 * SimulatorThread that TRunPort then owns. It passes that port to the window.
 */
#include "app/RunPort.h"

#include "ui/main/fMain.h"

TRunPort::~TRunPort() = default;

bool TRunPort::Start(const TCommandLine& line, const TLog& log, QString& error)
{
    return Start(line, SimulatedUnit::Options(), true, log, error);
}

bool TRunPort::Start(const TCommandLine& line, const SimulatedUnit::Options& unit, bool paced,
                     const TLog& log, QString& error)
{
    // Without --simulator nothing can fail; an empty --port is kept as empty.
    if (!line.Simulator) {
        m_port = line.Port;
        return true;
    }
    auto simulator = std::make_unique<SimulatorThread>(unit, paced, log);
    if (!simulator->start(error)) {
        error = QStringLiteral("The simulated unit could not be started. ") + error;
        return false;
    }
    m_port = simulator->portPath();
    // The thread is kept only after it has started; on failure m_port and m_simulator keep their
    // earlier values.
    m_simulator = std::move(simulator);
    if (log)
        log(QStringLiteral("Simulated unit %1 with %2 cores in memory on %3, for this run only.")
                .arg(QString::fromLatin1(m_simulator->serial()))
                .arg(m_simulator->initialCores())
                .arg(m_port));
    return true;
}

void TRunPort::ApplyTo(TFormECMMain& window) const
{
    if (m_port.isEmpty())
        return;
    // Only a simulated port gets a description; a --port path passes an empty one.
    window.UseRunPort(m_port, m_simulator ? SimulatedUnitDescription() : QString());
}

void TRunPort::OfferTo(TFormECMMain& window, const TLog& log)
{
    window.OfferSimulator([this, &window, log](QString& error) {
        TCommandLine simulated;
        simulated.Simulator = true;
        if (!Start(simulated, log, error))
            return false;
        ApplyTo(window);
        return true;
    });
}

QString SimulatedUnitDescription()
{
    return QStringLiteral("simulated unit");
}

/*
 * Serves the serial device list from a replaceable source: a function held in a function-local
 * static overrides the system's list while it is set, and the name-only setter wraps its names
 * into identities.
 */
#include "session/SerialPortList.h"

#include <utility>

namespace {

std::function<std::vector<TPortIdentity>()>& Lister()
{
    static std::function<std::vector<TPortIdentity>()> lister;
    return lister;
}

} // namespace

std::vector<TPortIdentity> ListSerialPortIdentities()
{
    if (Lister())
        return Lister()();
    return SystemPortIdentities();
}

QStringList ListSerialPorts()
{
    QStringList names;
    for (const TPortIdentity& port : ListSerialPortIdentities())
        names.append(port.PortName);
    return names;
}

void SetSerialPortLister(std::function<QStringList()> lister)
{
    if (!lister) {
        Lister() = nullptr;
        return;
    }
    // Each name gets only PortName and a SystemLocation under /dev, so "ttyUSB0" becomes
    // "/dev/ttyUSB0"; every other identity field stays default.
    Lister() = [lister = std::move(lister)] {
        std::vector<TPortIdentity> ports;
        for (const QString& name : lister()) {
            TPortIdentity port;
            port.PortName = name;
            port.SystemLocation = QStringLiteral("/dev/") + name;
            ports.push_back(port);
        }
        return ports;
    };
}

void SetSerialPortIdentityLister(std::function<std::vector<TPortIdentity>()> lister)
{
    // An empty function also restores the system's list, since ListSerialPortIdentities tests the
    // function before calling it.
    Lister() = std::move(lister);
}

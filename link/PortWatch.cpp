#include "link/PortWatch.h"

#include "platform/DevicePath.h"

#include <utility>

TPortWatch::TPortWatch(TPortIdentity unit, TLister lister, TResolver resolver)
    : m_unit(std::move(unit)), m_lister(std::move(lister)), m_resolver(std::move(resolver))
{
}

std::optional<TPortWatch::TFound> TPortWatch::Find() const
{
    return FindIn(m_unit, m_lister(), m_resolver);
}

std::optional<TPortWatch::TFound> TPortWatch::FindIn(const TPortIdentity& unit,
                                                     const std::vector<TPortIdentity>& ports,
                                                     const TResolver& resolver)
{
    const QString nameLeadsTo = resolver(unit.PortName);

    if (!unit.HasUsbIdentity()) {
        // Known by its place only: the name must be a stable name that leads
        // to a device (a link, as under /dev/serial/by-id), and that device
        // must not be one the system identifies as something else. A device
        // node by its own path is no identity: another device may take it
        // (a pseudo-terminal's number is given out again at once).
        if (nameLeadsTo.isEmpty() || nameLeadsTo == PortDevicePath(unit.PortName))
            return std::nullopt;
        for (const TPortIdentity& port : ports) {
            if (port.SystemLocation == nameLeadsTo) {
                if (port.HasUsbIdentity())
                    return std::nullopt;
                return TFound{unit.PortName, port};
            }
        }
        TPortIdentity port = unit;
        port.SystemLocation = nameLeadsTo;
        return TFound{unit.PortName, port};
    }

    std::vector<const TPortIdentity*> same;
    for (const TPortIdentity& port : ports) {
        if (SameDevice(unit, port))
            same.push_back(&port);
    }
    if (same.size() > 1) {
        // Two devices that claim one serial number: only the one where the
        // unit was is taken, and none when that does not settle it.
        std::vector<const TPortIdentity*> atPlace;
        for (const TPortIdentity* port : same) {
            if (port->SystemLocation == unit.SystemLocation ||
                (!nameLeadsTo.isEmpty() && port->SystemLocation == nameLeadsTo))
                atPlace.push_back(port);
        }
        same = std::move(atPlace);
    }
    if (same.size() != 1)
        return std::nullopt;
    const TPortIdentity& port = *same.front();
    const QString name = nameLeadsTo == port.SystemLocation ? unit.PortName : port.PortName;
    return TFound{name, port};
}

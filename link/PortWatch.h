#pragma once

#include "link/PortIdentity.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Looks for the unit's device after it went away: the same device by its
// identity, wherever the system lists it now, and never another one. A device
// the system does not identify counts as back only where a stable name (a
// link) leads to it again.
class TPortWatch
{
public:
    using TLister = std::function<std::vector<TPortIdentity>()>;
    // The device node a port name or path leads to now; empty when none.
    using TResolver = std::function<QString(const QString&)>;

    // Where the device is back, and the name to open it by.
    struct TFound
    {
        // The name the unit was opened by while that still leads to the
        // device (a path under /dev/serial/by-id survives a replug); otherwise
        // the name the system lists now.
        QString Name;
        TPortIdentity Port;
    };

    // unit: the identity of the device when the unit was connected.
    explicit TPortWatch(TPortIdentity unit, TLister lister = SystemPortIdentities,
                        TResolver resolver = ResolveDevicePath);

    const TPortIdentity& Unit() const { return m_unit; }

    // The unit's device when it is present now.
    std::optional<TFound> Find() const;

    // The same, in a given listing.
    static std::optional<TFound> FindIn(const TPortIdentity& unit,
                                        const std::vector<TPortIdentity>& ports,
                                        const TResolver& resolver);

private:
    TPortIdentity m_unit;
    TLister m_lister;
    TResolver m_resolver;
};

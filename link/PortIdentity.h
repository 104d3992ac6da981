#pragma once

#include <QString>
#include <optional>
#include <vector>

class QSerialPortInfo;

// What the system knows of one serial device: where it is, and for a USB
// device who made it and which one it is.
struct TPortIdentity
{
    // The name as listed ("ttyUSB0"), or the name or path the port was opened by.
    QString PortName;
    // The device node, symbolic links resolved ("/dev/ttyUSB0").
    QString SystemLocation;
    std::optional<quint16> VendorId;
    std::optional<quint16> ProductId;
    QString SerialNumber;
    QString Description;
    QString Manufacturer;

    static TPortIdentity FromInfo(const QSerialPortInfo& info);

    // The system reports USB vendor and product for it.
    bool HasUsbIdentity() const { return VendorId.has_value() && ProductId.has_value(); }

    // Every field equal: the listing has not changed.
    bool operator==(const TPortIdentity&) const = default;
};

// Whether two listings are the same device. Devices the system identifies are
// compared by vendor, product and serial number; one without a serial number
// also has to be at the same place; a device without identity is known only by
// its place.
bool SameDevice(const TPortIdentity& a, const TPortIdentity& b);

// What the system knows of a port, for the operator ("FT232R USB UART, FTDI,
// serial number A9X3K2, USB 0403:6001"); empty when it knows nothing.
QString DescribePort(const TPortIdentity& port);

// The device node a name or path leads to now; empty when there is none.
QString ResolveDevicePath(const QString& nameOrPath);

// The identity of the port opened by name (a listed name or a path), taken
// from the listing of its device. A port the listing does not hold (a
// pseudo-terminal) is known by its place only.
TPortIdentity IdentifyPort(const QString& name, const std::vector<TPortIdentity>& ports,
                           const QString& resolvedPath);

// The serial devices the system lists now.
std::vector<TPortIdentity> SystemPortIdentities();

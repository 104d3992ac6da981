/*
 * Turns the system's serial port listing into TPortIdentity values and works with them: SameDevice
 * decides whether two listings are one device, DescribePort words one for the operator, and
 * ResolveDevicePath with IdentifyPort ties the name or path a port was opened by to its entry in a
 * listing from SystemPortIdentities. Text fields are trimmed on the way in, so padding in the
 * system's strings never decides a comparison.
 */
#include "link/PortIdentity.h"

#include "link/ComPort.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

TPortIdentity TPortIdentity::FromInfo(const QSerialPortInfo& info)
{
    TPortIdentity port;
    port.PortName = info.portName();
    port.SystemLocation = info.systemLocation();
    // Vendor and product stay unset when the system reports none, which is what HasUsbIdentity
    // tests.
    if (info.hasVendorIdentifier())
        port.VendorId = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        port.ProductId = info.productIdentifier();
    port.SerialNumber = info.serialNumber().trimmed();
    port.Description = info.description().trimmed();
    port.Manufacturer = info.manufacturer().trimmed();
    return port;
}

bool SameDevice(const TPortIdentity& a, const TPortIdentity& b)
{
    // An empty location never counts as a place, so two devices that both lack one are not matched
    // by it.
    const bool samePlace = !a.SystemLocation.isEmpty() && a.SystemLocation == b.SystemLocation;
    if (a.HasUsbIdentity() != b.HasUsbIdentity())
        return false;
    if (!a.HasUsbIdentity())
        return samePlace;
    if (a.VendorId != b.VendorId || a.ProductId != b.ProductId)
        return false;
    // Adapters of one model without serial numbers cannot be told apart
    // anywhere but by where they are plugged in.
    if (a.SerialNumber.isEmpty() || b.SerialNumber.isEmpty())
        return a.SerialNumber.isEmpty() && b.SerialNumber.isEmpty() && samePlace;
    return a.SerialNumber == b.SerialNumber;
}

QString DescribePort(const TPortIdentity& port)
{
    QStringList parts;
    if (!port.Description.isEmpty())
        parts.append(port.Description);
    if (!port.Manufacturer.isEmpty() &&
        !port.Description.contains(port.Manufacturer, Qt::CaseInsensitive))
        parts.append(port.Manufacturer);
    if (!port.SerialNumber.isEmpty())
        parts.append(QStringLiteral("serial number ") + port.SerialNumber);
    // Example: vendor 0x403 and product 0x6001 give "USB 0403:6001", four zero-padded hex digits
    // each.
    if (port.HasUsbIdentity())
        parts.append(QStringLiteral("USB %1:%2")
                         .arg(*port.VendorId, 4, 16, QLatin1Char('0'))
                         .arg(*port.ProductId, 4, 16, QLatin1Char('0')));
    return parts.join(QStringLiteral(", "));
}

QString ResolveDevicePath(const QString& nameOrPath)
{
    const QString path = TComPort::DevicePath(nameOrPath);
    if (path.isEmpty())
        return {};
    // canonicalFilePath follows symbolic links and gives an empty string when the target does not
    // exist, so a link whose device is gone resolves to nothing.
    return QFileInfo(path).canonicalFilePath();
}

TPortIdentity IdentifyPort(const QString& name, const std::vector<TPortIdentity>& ports,
                           const QString& resolvedPath)
{
    for (const TPortIdentity& listed : ports) {
        // A path the port was opened by matches its listing through the resolved device node; the
        // copy keeps the name the caller used.
        if (listed.PortName == name ||
            (!resolvedPath.isEmpty() && listed.SystemLocation == resolvedPath)) {
            TPortIdentity port = listed;
            port.PortName = name;
            return port;
        }
    }
    TPortIdentity port;
    port.PortName = name;
    port.SystemLocation = resolvedPath.isEmpty() ? TComPort::DevicePath(name) : resolvedPath;
    return port;
}

std::vector<TPortIdentity> SystemPortIdentities()
{
    std::vector<TPortIdentity> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back(TPortIdentity::FromInfo(info));
    return ports;
}

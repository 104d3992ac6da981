/*
 * Gives the serial port names from QSerialPortInfo, unless a replacement lister has been set,
 * which then answers alone.
 */
#include "ui/SerialPortList.h"

#include <QSerialPortInfo>

namespace {

std::function<QStringList()>& Lister()
{
    static std::function<QStringList()> lister;
    return lister;
}

} // namespace

QStringList ListSerialPorts()
{
    if (Lister())
        return Lister()();
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    return names;
}

void SetSerialPortLister(std::function<QStringList()> lister)
{
    Lister() = std::move(lister);
}

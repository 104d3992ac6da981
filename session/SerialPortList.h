#pragma once

#include "link/PortIdentity.h"

#include <QStringList>
#include <functional>
#include <vector>

// The serial devices present now, with what the system knows of each.
std::vector<TPortIdentity> ListSerialPortIdentities();

// Names of the serial devices present now, as the system lists them
// ("ttyUSB0", "ttyACM0").
QStringList ListSerialPorts();

// Replace where the devices come from, so tests can present devices that
// come and go; an empty function restores the system's list. Devices given by
// name alone carry no identity and sit under /dev.
void SetSerialPortLister(std::function<QStringList()> lister);
void SetSerialPortIdentityLister(std::function<std::vector<TPortIdentity>()> lister);

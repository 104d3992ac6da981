#pragma once

#include <QStringList>
#include <functional>

// Names of the serial devices present now, as the system lists them
// ("ttyUSB0", "ttyACM0").
QStringList ListSerialPorts();

// Replaces where the names come from; an empty function restores the system's
// list. Lets tests present devices that come and go.
void SetSerialPortLister(std::function<QStringList()> lister);

#pragma once

#include <QString>

// The device a port name opens. A name as the system lists it ("ttyUSB0")
// opens /dev/ followed by the name; a path ("/dev/pts/3", a link under
// /dev/serial/by-id) is taken as it is, made absolute. On Windows a COM name
// stays as it is. Empty for an empty name.
QString PortDevicePath(const QString& name);

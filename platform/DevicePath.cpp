/*
 * Maps a port name to the device path it opens, as the header describes.
 */
#include "platform/DevicePath.h"

#include <QFileInfo>

QString PortDevicePath(const QString& name)
{
    if (name.isEmpty())
        return {};
#ifdef Q_OS_WIN
    return name;
#else
    if (!name.contains(u'/'))
        return QStringLiteral("/dev/") + name;
    return QFileInfo(name).absoluteFilePath();
#endif
}

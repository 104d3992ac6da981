/*
 * Builds home, data, config and cache folders under one temporary root and points HOME and the XDG
 * variables at them, choosing offscreen Qt unless a platform is already set.
 */
#include "UiTestEnvironment.h"

#include <QDir>
#include <cstdlib>

TUiTestEnvironment::TUiTestEnvironment()
{
    if (!m_root.isValid())
        std::abort();
    const QString root = m_root.path();
    for (const char* folder : {"home/Desktop", "data", "config", "cache"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    qputenv("HOME", QString(root + "/home").toUtf8());
    qputenv("XDG_DATA_HOME", QString(root + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", QString(root + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", QString(root + "/cache").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString TUiTestEnvironment::ProgramDataFolder() const
{
    // Lies under the folder that XDG_DATA_HOME names; the trailing slash lets a file name be
    // appended.
    return m_root.path() + "/data/Tarnwick/ECM/";
}

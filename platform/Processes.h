#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// What the system tells of its processes, as far as this account can see.

qint64 OwnProcessId();

// The process exists, whoever it belongs to.
bool ProcessAlive(qint64 pid);

// The program a process runs ("minicom"); empty when it cannot be told.
QString ProcessName(qint64 pid);

// Whether a process of that program name runs.
bool ProcessRunning(const QString& name);

// The processes that have a device node open.
struct TDeviceUsers
{
    std::vector<qint64> Pids;
    // Some processes could not be looked into (they belong to other users).
    bool Hidden = false;
};

// Empty when path is no character device.
TDeviceUsers ProcessesUsingDevice(const QString& path);

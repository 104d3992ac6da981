#pragma once

#include <QString>
#include <optional>

// Who may use a device node, and who this program runs as.
struct TDeviceAccess
{
    bool Exists = false;
    // The system refused this process reading and writing it.
    bool Denied = false;
    // The group that owns the node: its number, and its name when it has one.
    unsigned GroupId = 0;
    QString GroupName;
    // The group may read and write the node.
    bool GroupMayUse = false;
    // The user the program runs as (a number when the account has no name).
    QString User;
    // The account belongs to the node's group, in the system's records.
    bool AccountInGroup = false;
    // This process already has the node's group (the login began after the
    // account joined it).
    bool ProcessInGroup = false;
};

TDeviceAccess ExamineDeviceAccess(const QString& path);

// The name of a group; empty when the group has none.
QString GroupNameOf(unsigned groupId);

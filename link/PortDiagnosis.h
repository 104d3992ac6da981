#pragma once

#include <QSerialPort>
#include <QString>
#include <vector>

// A program that has a serial device open.
struct TPortHolder
{
    qint64 Pid = 0;
    QString Program;

    bool operator==(const TPortHolder&) const = default;
};

// The programs that have a device open, as far as this account can see.
struct TPortHolders
{
    std::vector<TPortHolder> Found;
    // Some processes could not be looked into (they belong to other users).
    bool Hidden = false;
};

// Looks through the open files of every process (/proc/<pid>/fd) and the
// lock file our serial layer leaves beside a port it has open.
TPortHolders FindPortHolders(const QString& path);

enum TOpenFailureKind
{
    ofMissing,
    ofNoPermission,
    ofBusy,
    ofOther
};

// Why a port did not open, with what the operator needs to set it right.
struct TOpenFailure
{
    TOpenFailureKind Kind = ofOther;
    QString Path;
    // The serial layer's own text.
    QString SystemText;

    // No permission: the group that owns the device node (empty when it
    // cannot be told), whether that group may read and write it, the user
    // the program runs as, and whether the account is in that group already
    // (then only this login predates joining it).
    QString Group;
    bool GroupMayUse = false;
    QString User;
    bool UserInGroup = false;

    // Busy: who holds the port; this program's own process id, to name it as such.
    TPortHolders Holders;
    qint64 OwnPid = 0;

    // Missing: the braille display service runs, which takes some USB
    // serial adapters for itself as they are plugged in.
    bool BrailleServiceRunning = false;
};

// Looks at the system to tell why opening path failed.
TOpenFailure ExamineOpenFailure(QSerialPort::SerialPortError error, const QString& systemText,
                                const QString& path);

// One line for the operator and the logs: what went wrong and what to do.
QString OpenFailureText(const TOpenFailure& failure);

// Other programs that have the device open although it opened for us; they
// may take the unit's answers. Empty when there are none.
QString SharedPortText(const QString& path);

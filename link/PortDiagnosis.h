#pragma once

#include <QSerialPort>
#include <QString>
#include <QtGlobal>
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

// Looks through the open files of every process and the lock files serial
// programs leave while they use a port.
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

    // No permission: the group that owns the device node (its number, and
    // its name, empty when it has none), whether that group may read and
    // write it, the user the program runs as, whether the account is in that
    // group, and whether this login has the group already (then joining it
    // anew changes nothing).
    QString Group;
    unsigned GroupId = 0;
    bool GroupMayUse = false;
    QString User;
    bool UserInGroup = false;
    bool LoginHasGroup = false;

    // Busy: who holds the port; this program's own process id, to name it as such.
    TPortHolders Holders;
    qint64 OwnPid = 0;
    // ModemManager runs, whether or not it could be seen holding the port.
    bool ModemManagerRunning = false;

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

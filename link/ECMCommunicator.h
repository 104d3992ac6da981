#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TSerialPort;
class TLogFile;

// The exchanges with the ECM unit, one function each. Every function returns
// true when each expected answer came in time and matched; nothing is
// retried, and nothing is sent after a failed step.

// Called on every pass of the open-ended acknowledgement waits so that the
// window layer can process its pending events (the survey's Abort button).
// Installed once by the window layer; empty means nothing to process.
void SetProcessEventsHook(std::function<void()> hook);

bool bCheckAck(TSerialPort& port, int code);
bool bWaitAck(TSerialPort& port, int code);
bool bIdentify(TSerialPort& port, QString& serialNumber, QString& firmwareVersion);
bool bReadBatteryTemp(TSerialPort& port, QString& battery, QString& temperature);
bool bSetClock(TSerialPort& port);
bool bClearMemory(TSerialPort& port);
bool bStartSurvey(TSerialPort& port);
bool bSendSurveyName(TSerialPort& port, const QByteArray& name);
bool bWaitForVoltage(TSerialPort& port);
bool bWaitForSurveyEnd(TSerialPort& port);
// Sent after an abort: it goes through although the abort flag is set, and
// leaves the flag as it found it.
bool bStopSurvey(TSerialPort& port);
// Appends the dump's lines to lines and copies them to the packets log.
// lineReceived, when given, sees every received line as soon as it is
// trimmed, the one that ends the dump included, so the window can follow a
// download that takes minutes.
bool bDownloadMemory(TSerialPort& port, QStringList& lines, TLogFile* packetsLog,
                     const std::function<void(const QString& line)>& lineReceived = {});

// The clock text the unit expects, always "yy/mm/dd hh:nn:ss" with "/" and ":".
QString ClockText(const QDateTime& localTime);

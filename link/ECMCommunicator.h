#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>

class TSerialPort;
class TLogFile;

// The exchanges with the ECM unit, one function each. Every function returns
// true when each expected answer came in time and matched; nothing is
// retried, and nothing is sent after a failed step.

// Called about every 20 ms while the open-ended acknowledgement waits wait,
// so that the window layer can process its pending events (the survey's
// Abort button, repaints).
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
// How a memory download ended. Only deComplete means the whole memory came.
enum TDownloadEnd : std::uint8_t
{
    deComplete,   // the end line (one holding "!" or ">") arrived
    deNotSent,    // 'F' could not be sent
    deSilent,     // the unit fell silent: no line end within the line time-out
    dePortFailed, // the port or device failed (vanished, read error)
    deAborted,    // the port's abort flag ended it
    deLineTooLong // a line filled the receive buffer without a line end
};

struct TDownloadResult
{
    TDownloadEnd End = deNotSent;
    // Lines this download appended to the list.
    qint64 Lines = 0;
    // Bytes received after 'F': line ends, the end line and what followed it
    // (or followed a stop) included.
    qint64 Bytes = 0;
    // What came of a line that never got its line end, trimmed; not in the list.
    QString UnfinishedLine;
    // The device's own words when End is dePortFailed.
    QString PortError;
};

// Optional observers of a download, called on the calling thread as data
// arrives; both must be cheap, since the unit does not wait.
struct TDownloadHooks
{
    // Every line as soon as it is trimmed, empty ones and the end line included.
    std::function<void(const QString& line)> LineReceived;
    // Every byte of the download the unit sends after 'F', exactly as it
    // came (line ends and NULs included), one chunk per receive: a line, or
    // the bytes that came before a receive gave up. Nothing after the end
    // line or after a stop: those bytes go to the trace only.
    std::function<void(QByteArrayView bytes)> BytesReceived;
};

// Appends the dump's lines to lines, each copied to the packets log as it
// arrives, inside the log's frame. True only when the whole memory came;
// result says how the download ended and how much arrived, also when it
// failed. Lines already in the list are copied to the log first.
bool bDownloadMemory(TSerialPort& port, QStringList& lines, TLogFile* packetsLog,
                     TDownloadResult& result, const TDownloadHooks& hooks = {});

// Why a download that did not complete ended, as a sentence for the operator
// ("The unit stopped sending before the end of its memory"); empty for a
// complete one.
QString DownloadEndText(const TDownloadResult& result);

// What the operator has to do again once the unit is back, when the device
// failed during the named exchange (TSerialPort::FailedExchange): a download
// or survey cut short is not resumed. Empty when nothing needs doing again.
QString RedoAfterFailureText(const QString& exchange);

// The clock text the unit expects, always "yy/mm/dd hh:nn:ss" with "/" and ":".
QString ClockText(const QDateTime& localTime);

// When the computer's clock next turns to a new second, after now. Set Clock
// waits for it: the unit starts its clock on the second it is sent.
std::chrono::system_clock::time_point NextSecondEdge(std::chrono::system_clock::time_point now);

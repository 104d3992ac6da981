#pragma once

#include "link/ComPort.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

class TLogFile;

// How a receive ended.
enum TRxEnd : std::uint8_t
{
    reWanted,      // the wanted character arrived
    reTimeout,     // the deadline passed without it
    reAborted,     // the abort flag was set
    reFull,        // the buffer filled up without it
    reDeviceError, // the device failed (vanished, read error) and nothing more came
    reNotOpen      // the port was not open
};

// What a receive stored and how it ended. Stored counts bytes, so a NUL byte
// is data like any other.
struct TRxResult
{
    unsigned Stored = 0;
    TRxEnd End = reNotOpen;
    // The device's own words when End is reDeviceError.
    QString DeviceError;
};

// The program's blocking byte-level link to the unit: fixed line settings
// (19200 baud 8N1, no flow control), receive loops against deadlines, an
// abort flag, and a trace of every byte sent and received in the
// communication log. Used on the user-interface thread; vAbort and bAborted
// may be called from any thread.
class TSerialPort
{
public:
    explicit TSerialPort(TLogFile* communicationLog);
    // Closes the port and stops the communication log's writer, waiting for
    // it only as long as it makes progress.
    ~TSerialPort();

    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // An open port whose device failed meanwhile is opened anew.
    bool bOpen(const QString& name);
    bool bClose();
    bool bIsOpen() const;
    // Whether the port is open and its device still there, read without
    // taking anything in; a device found failed is closed as in an exchange.
    bool bCheckPort();
    void vSetBaudRate(int rate);

    // Reads what is waiting, without waiting; more than fits stays queued.
    unsigned iRxInput(char* buffer, unsigned capacity);
    // Drops what is waiting; only its trace remains.
    unsigned iRxFlush();
    // Reads count bytes unless the time-out passes or an abort comes; a zero
    // follows them, so the buffer holds at least count + 1 bytes.
    unsigned iRxNumChars(char* buffer, unsigned count, unsigned timeoutMs);
    // Reads up to and including the wanted character; at most capacity - 1
    // bytes, then a zero. result, when given, tells how many bytes were
    // stored and how the receive ended.
    bool bRxUntilChar(char wanted, char* buffer, unsigned capacity, unsigned timeoutMs,
                      TRxResult* result = nullptr);
    // Reads until a byte of the set; that byte goes to out.
    bool bRxUntilChar(QByteArrayView wanted, char& out, unsigned timeoutMs);
    bool bWaitForChar(char wanted, unsigned timeoutMs);

    bool bTxChar(char c);
    // Sent as 8-bit text (Latin-1).
    bool bTxString(const QString& text);

    // A line of the exchange's own in the communication log, among the
    // trace of the bytes.
    void LogNote(const QString& text, const char* function);

    void vAbort();
    bool bAborted();
    void vClearAbort();

    // Marks one command exchange with the unit for as long as it lives. An
    // abort ends the exchange that is running when it comes; once the
    // outermost exchange has ended the flag is cleared, so the next command
    // starts on a working link. name ("bDownloadMemory", a string that
    // outlives the exchange) says which exchange a device failure cut short.
    class TExchange
    {
    public:
        explicit TExchange(TSerialPort& port, const char* name = nullptr);
        ~TExchange();
        TExchange(const TExchange&) = delete;
        TExchange& operator=(const TExchange&) = delete;

    private:
        TSerialPort& m_port;
    };

    // While it lives, the receive loops call hook about every WaitHookStep
    // while bytes stream in, and every WaitHookSlice while the port waits for
    // them, so a window processes its events during a long exchange and sees
    // a Cancel at once; what is sent and received
    // stays the same. The hook is not called from within itself; a nested
    // hook stands in for the outer one while it lives.
    class TWaitHook
    {
    public:
        TWaitHook(TSerialPort& port, std::function<void()> hook);
        ~TWaitHook();
        TWaitHook(const TWaitHook&) = delete;
        TWaitHook& operator=(const TWaitHook&) = delete;

    private:
        TSerialPort& m_port;
        std::function<void()> m_previous;
        int m_previousTimeout;
    };
    // While bytes stream in, the hook runs this often: short enough that a
    // window processing its events there never pauses long enough to be
    // seen (a frame is 16 ms).
    static constexpr std::chrono::milliseconds WaitHookStep{10};
    // While the port waits for bytes, one wait lasts at most this long: a
    // wake-up a slice, not one a step, costs the least while the unit sends
    // at its own pace (a slice holds about 64 bytes at 19200 baud).
    static constexpr std::chrono::milliseconds WaitHookSlice{34};
    // A pass of the hook at least this long held the window's events (a
    // dialog of another window open meanwhile).
    static constexpr std::chrono::milliseconds LongWaitHookPass{100};

    // Waits until the computer's clock reads `until`, reading nothing. The
    // wait hook runs meanwhile, as in a receive, except over the last
    // `quiet` stretch, which is slept through so that whatever the hook does
    // cannot carry the wait past its end. False when the port's abort flag
    // ended it first.
    bool bWaitUntil(std::chrono::system_clock::time_point until,
                    std::chrono::milliseconds quiet = std::chrono::milliseconds(50));

    // Trace of the most recent receive, as written after ":<<RCV:".
    const QString& RxText() const { return m_rxText; }

    // Why the last bOpen failed and what to do about it, as written after
    // "Failed To Open" and the name; empty after an open that worked.
    const QString& LastOpenError() const { return m_lastOpenError; }

    // A device that fails while the port is open (it vanished, read or write
    // error; not a time-out) ends the receive or send at once, and the port
    // is closed. Why, in the device's words; empty while the port works, and
    // again once it has opened anew.
    const QString& PortFailure() const { return m_portFailure; }
    bool bFailed() const { return !m_portFailure.isEmpty(); }
    // The outermost exchange that was running when the device failed
    // ("bDownloadMemory"); empty when no exchange was.
    const QString& FailedExchange() const { return m_failedExchange; }
    // The name the port was last opened by.
    const QString& PortName() const { return m_serialComPort.DeviceName(); }

private:
    class TRxTrace;

    bool ReadOne(char& byte, TRxTrace& trace);
    void CallWaitHook();
    // Bytes the port holds, taking in what the device has; -1 when it failed.
    qint64 WaitingCount();
    // The clock the receives' time limits run on: the time the wait hook
    // took while the unit sent is left out, since while the window runs a
    // dialog of another window in it nobody reads, and a unit that went on
    // sending meanwhile has not fallen silent.
    std::chrono::steady_clock::time_point RxNow() const;
    std::chrono::steady_clock::time_point RxDeadline(unsigned timeoutMs) const;
    bool Send(QByteArrayView bytes);
    // Records why the device failed, logs it and closes the port.
    void PortFailed(const QString& why);
    void TraceReceive(const TRxTrace& trace, const char* function, bool always);
    void Trace(const QString& text, const char* function);

    std::mutex m_abortLock;
    TComPort m_serialComPort;
    QString m_rxText;
    QString m_lastOpenError;
    QString m_portFailure;
    QString m_failedExchange;
    TLogFile* m_communicationLog;
    bool m_abortFlag = false;
    int m_exchangeDepth = 0;
    const char* m_exchangeName = nullptr;
    std::array<char, 500> m_flushBuffer{};
    std::function<void()> m_waitHook;
    std::chrono::steady_clock::time_point m_nextWaitHook;
    bool m_inWaitHook = false;
    std::chrono::steady_clock::duration m_hookTime{};
};

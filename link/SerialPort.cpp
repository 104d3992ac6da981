/*
 * Drives m_serialComPort for the byte-level sends and receives the links use, tracing each to the
 * communication log. Any device failure, from the failure handler or a thrown EComError, goes
 * through PortFailed, which records the reason and the running exchange, logs it and closes the
 * port, so every receive loop ends at its next check. Receive deadlines run on RxNow, a steady
 * clock with long wait-hook passes taken off; receives also stop on the abort flag, which the
 * outermost TExchange clears.
 */
#include "link/SerialPort.h"

#include "log/LogFile.h"
#include "platform/Latin1.h"
#include "platform/MXLock.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const QString Source = QStringLiteral("SerialPort");
const QString RcvPrefix = QStringLiteral(":<<RCV:");
const QString SndPrefix = QStringLiteral(":SND>>:");

// Line numbers of the port's log lines, fixed so the logs stay comparable.
constexpr int LineDestroyed = 29;
constexpr int LineOpening = 66;
constexpr int LineOpenFailed = 77;
constexpr int LineClosing = 85;
constexpr int LineCloseFailed = 96;
constexpr int LineBaudRate = 112;
constexpr int LineDeviceError = 180;

using TClock = std::chrono::steady_clock;

bool isTimeout(const EComError& error)
{
    // A time-out is told from a device failure by the message text alone; only time-outs leave the
    // port open.
    return error.Message() == QLatin1String("Timeout");
}

// How each byte appears in the trace: 0x20-0x7F as itself, others as <0xHH>.
struct TByteRendering
{
    // Each entry holds up to six characters and Length says how many are used, so a rendered byte
    // needs no terminator.
    std::array<std::array<char, 6>, 256> Text{};
    std::array<unsigned char, 256> Length{};

    TByteRendering()
    {
        static const char hex[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            if (b >= 0x20 && b <= 0x7F) {
                Text[b] = {char(b)};
                Length[b] = 1;
            } else {
                // Example: byte 0x0A gives the six characters <0x0A>.
                Text[b] = {'<', '0', 'x', hex[b >> 4], hex[b & 15], '>'};
                Length[b] = 6;
            }
        }
    }
};

const TByteRendering& byteRendering()
{
    static const TByteRendering table;
    return table;
}

} // namespace

// The trace of one receive, built as the bytes come: rendering is a table
// look-up into a byte buffer, turned into text once at the end.
class TSerialPort::TRxTrace
{
public:
    void Add(char c)
    {
        const auto b = static_cast<unsigned char>(c);
        const TByteRendering& r = byteRendering();
        m_text.append(r.Text[b].data(), r.Length[b]);
    }
    bool IsEmpty() const { return m_text.isEmpty(); }
    // Every rendered character is at most 0x7F, so reading the buffer as Latin-1 loses nothing.
    QString Text() const { return QString::fromLatin1(m_text); }

    // The device's words when it failed during this receive.
    QString m_deviceError;

private:
    QByteArray m_text;
};

TSerialPort::TSerialPort(TLogFile* communicationLog) : m_communicationLog(communicationLog)
{
    // Defaults before any open: 19200 baud, eight data bits, no parity, one stop bit, no flow
    // control, DTR and RTS low.
    m_serialComPort.SetActive(false);
    vSetBaudRate(19200);
    m_serialComPort.SetDataBits(QSerialPort::Data8);
    m_serialComPort.SetDeviceName(QString());
    m_serialComPort.SetName(QStringLiteral("SerialComPort"));
    m_serialComPort.SetParity(QSerialPort::NoParity);
    m_serialComPort.SetStopBits(QSerialPort::OneStop);
    m_serialComPort.SetDtr(false);
    m_serialComPort.SetRts(false);
    m_serialComPort.SetFlowControl(QSerialPort::NoFlowControl);
    m_serialComPort.SetReadTimeout(50);
    m_serialComPort.SetWriteTimeout(1000);
    // Failures the component notices on its own take the same path as thrown ones.
    m_serialComPort.SetFailureHandler([this](const QString& why) { PortFailed(why); });
    TMXLock lock(m_abortLock);
    m_abortFlag = false;
}

TSerialPort::~TSerialPort()
{
    m_serialComPort.Close();
    if (m_communicationLog) {
        m_communicationLog->LogInfo(QStringLiteral("Finished With Serial Port."), Source,
                                    LineDestroyed);
        m_communicationLog->Drain();
    }
}

void TSerialPort::vSetBaudRate(int rate)
{
    if (m_communicationLog)
        m_communicationLog->LogInfo(QStringLiteral("Baud Rate Changed: ") + QString::number(rate),
                                    Source, LineBaudRate);
    // The rate is applied with the port inactive and the port reopened only if it was open; a
    // failed reopen leaves it closed, with the reason in m_lastOpenError.
    const bool wasActive = m_serialComPort.Active();
    m_serialComPort.SetActive(false);
    m_serialComPort.SetBaudRate(rate);
    if (wasActive) {
        try {
            m_serialComPort.SetActive(true);
        } catch (const EComError& e) {
            m_lastOpenError = e.Message();
            if (m_communicationLog)
                m_communicationLog->LogError(QStringLiteral("Failed To Open") +
                                                 m_serialComPort.DeviceName() +
                                                 QStringLiteral(": ") + e.Message(),
                                             Source, LineOpenFailed);
        }
    }
}

bool TSerialPort::bOpen(const QString& name)
{
    if (m_communicationLog)
        m_communicationLog->LogInfo(QStringLiteral("Opening Port: ") + name, Source, LineOpening);
    // A port whose device went away since is no longer open: it is opened anew.
    if (bCheckPort())
        return true;
    // Reached only when the port is not open: an open, working port keeps its current device even
    // when name differs.
    m_serialComPort.SetDeviceName(name);
    m_lastOpenError.clear();
    try {
        m_serialComPort.Open();
    } catch (const EComError& e) {
        m_lastOpenError = e.Message();
        if (m_communicationLog)
            m_communicationLog->LogError(QStringLiteral("Failed To Open") + name +
                                             QStringLiteral(": ") + e.Message(),
                                         Source, LineOpenFailed);
        return false;
    }
    m_portFailure.clear();
    m_failedExchange.clear();
    return true;
}

bool TSerialPort::bClose()
{
    if (m_communicationLog)
        m_communicationLog->LogInfo(QStringLiteral("Closing Port"), Source, LineClosing);
    if (!m_serialComPort.Active())
        return true;
    try {
        m_serialComPort.Close();
    } catch (const EComError&) {
        if (m_communicationLog)
            m_communicationLog->LogError(QStringLiteral("Failed To Close Port"), Source,
                                         LineCloseFailed);
        return false;
    }
    return true;
}

bool TSerialPort::bIsOpen() const
{
    return m_serialComPort.Active();
}

bool TSerialPort::bCheckPort()
{
    if (!m_serialComPort.Active())
        return false;
    try {
        // The count itself is unused; the call is a probe whose EComError shows that the device
        // has gone.
        m_serialComPort.InputCount();
    } catch (const EComError& e) {
        PortFailed(e.Message());
    }
    return m_serialComPort.Active();
}

void TSerialPort::PortFailed(const QString& why)
{
    // An empty reason is replaced, so a failure always leaves a non-empty m_portFailure.
    m_portFailure = why.isEmpty() ? QStringLiteral("device error") : why;
    // The exchange name is taken only while an exchange is open; outside one it is left empty.
    m_failedExchange =
        m_exchangeDepth > 0 && m_exchangeName ? QString::fromLatin1(m_exchangeName) : QString();
    if (m_communicationLog) {
        m_communicationLog->LogError(QStringLiteral("Port Error: ") + m_portFailure, Source,
                                     LineDeviceError);
        m_communicationLog->LogInfo(QStringLiteral("Closing Port"), Source, LineClosing);
    }
    // Nothing more comes from a failed device: a wait on it would only spin
    // or sit out its deadline.
    m_serialComPort.Close();
}

void TSerialPort::Trace(const QString& text, const char* function)
{
    if (m_communicationLog)
        m_communicationLog->LogTrace(text, QLatin1String(function));
}

void TSerialPort::LogNote(const QString& text, const char* function)
{
    Trace(QLatin1Char(':') + text, function);
}

void TSerialPort::TraceReceive(const TRxTrace& trace, const char* function, bool always)
{
    // m_rxText keeps the last receive's text even when it is not logged.
    m_rxText = trace.Text();
    if (always || !m_rxText.isEmpty())
        Trace(RcvPrefix + m_rxText, function);
}

// One byte for a receive loop: false when none came within the read time-out,
// or the device failed (the port is closed then).
bool TSerialPort::ReadOne(char& byte, TRxTrace& trace)
{
    // The hook is offered before each byte, so a long receive still lets the window repaint;
    // CallWaitHook limits how often it actually runs.
    CallWaitHook();
    try {
        byte = m_serialComPort.ReadByte();
    } catch (const EComError& e) {
        // A time-out only means no byte came; any other error closes the port and is kept in the
        // trace for the caller's result.
        if (!isTimeout(e)) {
            trace.m_deviceError = e.Message();
            PortFailed(e.Message());
        }
        return false;
    }
    trace.Add(byte);
    return true;
}

void TSerialPort::CallWaitHook()
{
    if (!m_waitHook || m_inWaitHook)
        return;
    const auto now = TClock::now();
    if (now < m_nextWaitHook)
        return;
    // The next time is set before the hook runs, so a hook that takes long is not called again at
    // once on return.
    m_nextWaitHook = now + WaitHookStep;
    m_inWaitHook = true;
    // The hook may run a nested exchange (a survey's stop), which must not
    // call it again. A long pass (a dialog of another window) is left out
    // of the receives' limits only when the unit sent meanwhile: a unit
    // silent all along is as silent as ever, however slow the window's
    // passes. Short passes count as they are, without asking the device.
    struct TLeave
    {
        TSerialPort& Port;
        TClock::time_point Began;
        qint64 Buffered;
        ~TLeave()
        {
            Port.m_inWaitHook = false;
            // Example: a 3 s pass that is at least LongWaitHookPass, with the input count grown
            // meanwhile, adds 3 s to m_hookTime, so every running receive deadline moves 3 s
            // later.
            const auto took = TClock::now() - Began;
            if (took >= LongWaitHookPass && Port.WaitingCount() > Buffered)
                Port.m_hookTime += took;
        }
    } leave{*this, now, m_serialComPort.BufferedCount()};
    m_waitHook();
}

qint64 TSerialPort::WaitingCount()
{
    try {
        return m_serialComPort.InputCount();
    } catch (const EComError&) {
        // The next read sees the failure and reports it.
        return -1;
    }
}

TClock::time_point TSerialPort::RxNow() const
{
    // Steady time less the long hook passes counted so far, so deadlines taken from it stretch by
    // those passes.
    return TClock::now() - m_hookTime;
}

TClock::time_point TSerialPort::RxDeadline(unsigned timeoutMs) const
{
    return RxNow() + std::chrono::milliseconds(timeoutMs);
}

bool TSerialPort::bWaitUntil(std::chrono::system_clock::time_point until,
                             std::chrono::milliseconds quiet)
{
    using TWall = std::chrono::system_clock;
    // A computer's clock set back meanwhile (a time sync) must not hold the
    // wait for as long as it went back.
    const TClock::time_point latest =
        TClock::now() + std::max<TWall::duration>(until - TWall::now(), {}) + quiet;
    // Example: until 10 s ahead and quiet 2 s give a steady bound 12 s ahead; if the wall clock is
    // set back an hour, the loop still ends at that bound.
    for (TWall::time_point now = TWall::now(); now < until && TClock::now() < latest;
         now = TWall::now()) {
        if (bAborted())
            return false;
        const auto left = until - now;
        // The hook runs only while more than quiet is left, so the last quiet stretch before until
        // is slept through without window passes.
        if (m_waitHook && !m_inWaitHook && left > quiet) {
            std::this_thread::sleep_for(std::min<TWall::duration>(left - quiet, WaitHookStep));
            // Makes the hook due now instead of after its usual step.
            m_nextWaitHook = TClock::now();
            CallWaitHook();
        } else {
            std::this_thread::sleep_for(std::min<TWall::duration>(left, latest - TClock::now()));
        }
    }
    // An abort that arrives during the final sleep still makes the wait fail.
    return !bAborted();
}

TSerialPort::TWaitHook::TWaitHook(TSerialPort& port, std::function<void()> hook)
    : m_port(port), m_previous(std::move(port.m_waitHook)),
      m_previousTimeout(port.m_serialComPort.ReadTimeout())
{
    m_port.m_waitHook = std::move(hook);
    m_port.m_nextWaitHook = TClock::now() + WaitHookStep;
    // Reads are shortened to at most WaitHookSlice so ReadByte returns often enough for the hook
    // to run; an empty hook keeps the time-out as it was.
    if (m_port.m_waitHook)
        m_port.m_serialComPort.SetReadTimeout(
            std::min(m_previousTimeout, int(WaitHookSlice.count())));
}

TSerialPort::TWaitHook::~TWaitHook()
{
    m_port.m_waitHook = std::move(m_previous);
    m_port.m_serialComPort.SetReadTimeout(m_previousTimeout);
}

unsigned TSerialPort::iRxInput(char* buffer, unsigned capacity)
{
    if (!m_serialComPort.Active())
        return 0;
    qint64 waiting = 0;
    try {
        waiting = m_serialComPort.InputCount();
    } catch (const EComError& e) {
        PortFailed(e.Message());
        return 0;
    }
    if (waiting <= 0)
        return 0;
    unsigned n = unsigned(waiting);
    // When more is waiting than fits, two bytes of capacity are left unused; example: capacity 512
    // with 600 waiting reads 510.
    if (waiting > qint64(capacity))
        n = capacity > 2 ? capacity - 2 : 0;
    TRxTrace trace;
    unsigned stored = 0;
    // The bytes were counted as waiting, so a read fails only when the device
    // does; a few attempts at one position are enough to tell.
    int failures = 0;
    // Three failed reads in a row stop the loop; each byte read resets the count.
    while (stored < n && failures < 3 && m_serialComPort.Active()) {
        char byte = 0;
        if (ReadOne(byte, trace)) {
            buffer[stored++] = byte;
            failures = 0;
        } else {
            ++failures;
        }
    }
    TraceReceive(trace, "TSerialPort::iRxInput", true);
    return stored;
}

unsigned TSerialPort::iRxFlush()
{
    // Drops what is waiting into a scratch buffer and returns how many bytes that was.
    return iRxInput(m_flushBuffer.data(), unsigned(m_flushBuffer.size()));
}

unsigned TSerialPort::iRxNumChars(char* buffer, unsigned count, unsigned timeoutMs)
{
    if (!m_serialComPort.Active())
        return 0;
    const auto deadline = RxDeadline(timeoutMs);
    TRxTrace trace;
    unsigned stored = 0;
    // Reads one byte at a time until count bytes have come, the deadline passes, an abort is set
    // or the port closes; a timed-out read just goes round again.
    while (stored < count) {
        if (RxNow() > deadline || bAborted() || !m_serialComPort.Active())
            break;
        char byte = 0;
        if (ReadOne(byte, trace))
            buffer[stored++] = byte;
    }
    // The terminator goes at buffer[stored], so the buffer must hold count plus one bytes.
    buffer[stored] = 0;
    TraceReceive(trace, "TSerialPort::iRxNumChars", true);
    return stored;
}

bool TSerialPort::bRxUntilChar(char wanted, char* buffer, unsigned capacity, unsigned timeoutMs,
                               TRxResult* result)
{
    if (result)
        *result = TRxResult();
    if (!m_serialComPort.Active() || capacity == 0)
        return false;
    const auto deadline = RxDeadline(timeoutMs);
    TRxTrace trace;
    unsigned stored = 0;
    // reFull stays the answer only when the loop runs out of room.
    TRxEnd end = reFull;
    // One place is kept for the terminator: capacity 8 stores at most 7 bytes, the wanted byte
    // included.
    while (stored < capacity - 1) {
        if (RxNow() > deadline) {
            end = reTimeout;
            break;
        }
        if (bAborted()) {
            end = reAborted;
            break;
        }
        char byte = 0;
        if (!ReadOne(byte, trace)) {
            if (!m_serialComPort.Active()) {
                end = reDeviceError;
                break;
            }
            // A time-out with the port still open just tries again until the deadline.
            continue;
        }
        buffer[stored++] = byte;
        if (byte == wanted) {
            end = reWanted;
            break;
        }
    }
    buffer[stored] = 0;
    TraceReceive(trace, "TSerialPort::bRxUntilChar", true);
    // Stored counts the wanted byte when it was found; the device's own words are passed on only
    // for a device error.
    if (result) {
        result->Stored = stored;
        result->End = end;
        if (end == reDeviceError)
            result->DeviceError = trace.m_deviceError;
    }
    return end == reWanted;
}

bool TSerialPort::bRxUntilChar(QByteArrayView wanted, char& out, unsigned timeoutMs)
{
    if (!m_serialComPort.Active())
        return false;
    const auto deadline = RxDeadline(timeoutMs);
    TRxTrace trace;
    bool found = false;
    // Unlike the other overload, bytes are not stored: only the last one read is kept, and handed
    // out only when it is in wanted.
    char last = 0;
    while (RxNow() < deadline) {
        if (bAborted() || !m_serialComPort.Active())
            break;
        if (!ReadOne(last, trace))
            continue;
        if (wanted.contains(last)) {
            found = true;
            break;
        }
    }
    TraceReceive(trace, "TSerialPort::bRxUntilChar", false);
    if (found)
        out = last;
    return found;
}

bool TSerialPort::bWaitForChar(char wanted, unsigned timeoutMs)
{
    char got = 0;
    // A set of one byte turns the set search into a wait for that byte; bytes before it are read
    // and dropped.
    return bRxUntilChar(QByteArrayView(&wanted, 1), got, timeoutMs) && got == wanted;
}

bool TSerialPort::bTxChar(char c)
{
    if (!m_serialComPort.Active() || bAborted())
        return false;
    // The trace is written only after a successful send.
    if (!Send(QByteArrayView(&c, 1)))
        return false;
    Trace(SndPrefix + QChar(uchar(c)), "TSerialPort::bTxChar");
    return true;
}

bool TSerialPort::bTxString(const QString& text)
{
    if (!m_serialComPort.Active() || bAborted())
        return false;
    if (!Send(ToLatin1(text)))
        return false;
    Trace(SndPrefix + text, "TSerialPort::bTxString");
    return true;
}

bool TSerialPort::Send(QByteArrayView bytes)
{
    try {
        m_serialComPort.Write(bytes);
    } catch (const EComError& e) {
        // A write that could not complete in time may be a stalled line; any
        // other failure is the device's.
        if (!isTimeout(e))
            PortFailed(e.Message());
        return false;
    }
    return true;
}

void TSerialPort::vAbort()
{
    // The flag is set under m_abortLock, so another thread can stop a receive that polls bAborted.
    TMXLock lock(m_abortLock);
    m_abortFlag = true;
}

bool TSerialPort::bAborted()
{
    TMXLock lock(m_abortLock);
    return m_abortFlag;
}

void TSerialPort::vClearAbort()
{
    TMXLock lock(m_abortLock);
    m_abortFlag = false;
}

TSerialPort::TExchange::TExchange(TSerialPort& port, const char* name) : m_port(port)
{
    // Only the outermost exchange names itself; nested ones just count depth.
    if (m_port.m_exchangeDepth++ == 0)
        m_port.m_exchangeName = name;
}

TSerialPort::TExchange::~TExchange()
{
    if (--m_port.m_exchangeDepth == 0) {
        m_port.m_exchangeName = nullptr;
        // An abort stays in force through nested exchanges and is cleared only when the outermost
        // one ends, so the next exchange starts unaborted.
        m_port.vClearAbort();
    }
}

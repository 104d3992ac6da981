#include "link/ECMCommunicator.h"

#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "platform/Latin1.h"
#include "store/DownloadLines.h"

#include <array>
#include <chrono>

namespace {

constexpr unsigned AckWaitMs = 2000;
constexpr unsigned AckSliceMs = 400;
constexpr unsigned IdentifyWaitMs = 6000;
constexpr unsigned ReplyWaitMs = 2000;
constexpr unsigned ClearWaitMs = 10000;
constexpr unsigned AckCapacity = 250;
constexpr unsigned IdentifyCapacity = 250;
constexpr unsigned BatteryCapacity = 500;
constexpr unsigned ClockCapacity = 200;
constexpr unsigned LineCapacity = 300;
// The receive keeps one byte of its buffer for the terminating zero.
static_assert(LineCapacity - 1 == TDownloadLineSplitter::MaxLineBytes);
// The port's own flush reads into a buffer of this size.
constexpr unsigned FlushCapacity = 500;
constexpr int MaxSurveyName = 10;
// How late after its second's edge the clock text may still go, and how many
// edges Set Clock tries before it sends anyway.
constexpr std::chrono::milliseconds ClockLateMs{20};
constexpr int ClockEdgeTries = 3;

std::function<void()>& processEventsHook()
{
    static std::function<void()> hook;
    return hook;
}

// Text of the bytes a receive stored: every byte is a character, a NUL too.
QString bufferText(const char* buffer, unsigned stored)
{
    return FromLatin1(QByteArray(buffer, qsizetype(stored)));
}

// Removes blanks and control characters (0x20 and below) from both ends.
QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

bool hasAck(const QString& text, int code)
{
    return text.contains(QLatin1Char('[') + QString::number(code) + QLatin1Char(']'));
}

// The part after the first ".: "; without one, from the third character on.
QString afterField(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1String(".: "));
    return text.mid(at < 0 ? 2 : at + 3);
}

// Up to and including the first blank; empty when there is none.
QString upToBlank(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1Char(' '));
    return at < 0 ? QString() : text.left(at + 1);
}

// Lowers the abort flag for one exchange and raises it again afterwards, so
// the wait that the abort broke off still sees it.
class TAbortPause
{
public:
    explicit TAbortPause(TSerialPort& port) : m_port(port), m_wasAborted(port.bAborted())
    {
        if (m_wasAborted)
            m_port.vClearAbort();
    }
    ~TAbortPause()
    {
        if (m_wasAborted)
            m_port.vAbort();
    }
    TAbortPause(const TAbortPause&) = delete;
    TAbortPause& operator=(const TAbortPause&) = delete;

private:
    TSerialPort& m_port;
    bool m_wasAborted;
};

} // namespace

void SetProcessEventsHook(std::function<void()> hook)
{
    processEventsHook() = std::move(hook);
}

QString RedoAfterFailureText(const QString& exchange)
{
    if (exchange == QLatin1String("bDownloadMemory"))
        return QStringLiteral("Then Collect Data again: the download was cut short.");
    if (exchange == QLatin1String("bStartSurvey") || exchange == QLatin1String("bSendSurveyName") ||
        exchange == QLatin1String("bWaitAck") || exchange == QLatin1String("bStopSurvey"))
        return QStringLiteral("Then run the survey again with Start: it was cut short.");
    if (exchange == QLatin1String("bClearMemory"))
        return QStringLiteral("Whether the unit's memory was cleared is not known: once the unit "
                              "is back, Collect Data to see what it holds.");
    if (exchange == QLatin1String("bSetClock"))
        return QStringLiteral("Then Set Clock again.");
    if (exchange == QLatin1String("bReadBatteryTemp"))
        return QStringLiteral("Then Check Bat again.");
    return {};
}

QString ClockText(const QDateTime& localTime)
{
    // Fixed separators: the unit reads exactly this form, whatever the locale.
    return localTime.toString(QStringLiteral("yy/MM/dd HH:mm:ss"));
}

std::chrono::system_clock::time_point NextSecondEdge(std::chrono::system_clock::time_point now)
{
    return std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(1);
}

bool bCheckAck(TSerialPort& port, int code)
{
    TSerialPort::TExchange exchange(port, __func__);
    std::array<char, AckCapacity> buffer{};
    TRxResult rx;
    return port.bRxUntilChar(']', buffer.data(), AckCapacity, AckWaitMs, &rx) &&
           hasAck(bufferText(buffer.data(), rx.Stored), code);
}

bool bWaitAck(TSerialPort& port, int code)
{
    TSerialPort::TExchange exchange(port, __func__);
    std::array<char, AckCapacity> buffer{};
    // An acknowledgement can straddle two slices: keep what an unfinished
    // slice received, so "[20" then "5]" still reads as [205].
    QString received;
    // The slices stay as the unit sees them; while one waits, the window
    // takes its events in short steps.
    const TSerialPort::TWaitHook live(port, processEventsHook());
    for (;;) {
        // A port that failed or was closed never completes the answer.
        if (port.bAborted() || !port.bIsOpen())
            return false;
        TRxResult rx;
        const bool ended = port.bRxUntilChar(']', buffer.data(), AckCapacity, AckSliceMs, &rx);
        received = (received + bufferText(buffer.data(), rx.Stored)).right(AckCapacity);
        if (ended)
            break;
    }
    return hasAck(received, code);
}

bool bIdentify(TSerialPort& port, QString& serialNumber, QString& firmwareVersion)
{
    TSerialPort::TExchange exchange(port, __func__);
    std::array<char, IdentifyCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('H'))
        return false;
    TRxResult rx;
    if (!port.bRxUntilChar('>', buffer.data(), IdentifyCapacity, IdentifyWaitMs, &rx))
        return false;
    const QString reply = bufferText(buffer.data(), rx.Stored);
    const qsizetype hash = reply.indexOf(QLatin1Char('#'));
    const qsizetype model = reply.indexOf(QLatin1String("ECM V"));
    if (hash < 0 || model < 0)
        return false;
    serialNumber = reply.mid(hash + 1, 8);
    firmwareVersion = reply.mid(model + 5, 4);
    return !serialNumber.isEmpty() && !firmwareVersion.isEmpty();
}

bool bReadBatteryTemp(TSerialPort& port, QString& battery, QString& temperature)
{
    TSerialPort::TExchange exchange(port, __func__);
    std::array<char, BatteryCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('A'))
        return false;
    TRxResult rx;
    if (!port.bRxUntilChar('>', buffer.data(), BatteryCapacity, ReplyWaitMs, &rx))
        return false;
    QString rest = afterField(trimmed(bufferText(buffer.data(), rx.Stored)));
    battery = upToBlank(rest);
    rest = afterField(rest);
    temperature = upToBlank(rest);
    port.iRxFlush();
    return true;
}

bool bSetClock(TSerialPort& port)
{
    TSerialPort::TExchange exchange(port, __func__);
    std::array<char, ClockCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('S') || !bCheckAck(port, 901))
        return false;
    // The unit starts counting from the second it is given: the text goes
    // as the computer's clock turns to that second, at most a second on.
    // A window that set a wait hook takes its events meanwhile; when they
    // hold the wait past its edge (a dialog of another window), the text
    // waits for the next edge rather than leave the unit that far behind.
    using TWall = std::chrono::system_clock;
    TWall::time_point now;
    for (int tries = 1;; ++tries) {
        const TWall::time_point edge = NextSecondEdge(TWall::now());
        if (!port.bWaitUntil(edge))
            return false;
        now = TWall::now();
        if (now - edge <= ClockLateMs || tries == ClockEdgeTries)
            break;
    }
    const auto named = std::chrono::floor<std::chrono::seconds>(now);
    const QString clock = ClockText(QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(named.time_since_epoch()).count()));
    if (!port.bTxString(clock))
        return false;
    const auto offset = std::chrono::duration_cast<std::chrono::microseconds>(TWall::now() - named);
    port.LogNote(QStringLiteral("Clock sent %1 ms after its second began")
                     .arg(double(offset.count()) / 1000.0, 0, 'f', 1),
                 "TSetClock");
    const auto length = unsigned(clock.size());
    if (port.iRxNumChars(buffer.data(), length, ReplyWaitMs) != length)
        return false;
    TRxResult rx;
    return port.bRxUntilChar('>', buffer.data(), ClockCapacity, ReplyWaitMs, &rx) &&
           bufferText(buffer.data(), rx.Stored).contains(clock);
}

bool bClearMemory(TSerialPort& port)
{
    TSerialPort::TExchange exchange(port, __func__);
    port.iRxFlush();
    if (!port.bTxChar('*') || !bCheckAck(port, 202))
        return false;
    if (!port.bTxChar('C') || !bCheckAck(port, 201))
        return false;
    port.bTxChar('Y');
    return port.bWaitForChar('>', ClearWaitMs);
}

bool bStartSurvey(TSerialPort& port)
{
    TSerialPort::TExchange exchange(port, __func__);
    port.iRxFlush();
    if (!port.bTxChar('*') || !bCheckAck(port, 202))
        return false;
    port.iRxFlush();
    return true;
}

bool bSendSurveyName(TSerialPort& port, const QByteArray& name)
{
    TSerialPort::TExchange exchange(port, __func__);
    const QByteArray sent = name.left(MaxSurveyName);
    std::array<char, MaxSurveyName + 1> echo{};
    if (!port.bTxChar('6') || !bCheckAck(port, 203))
        return false;
    if (!port.bTxString(FromLatin1(sent)))
        return false;
    if (sent.size() < MaxSurveyName)
        port.bTxChar('#');
    const unsigned got = port.iRxNumChars(echo.data(), unsigned(sent.size()), ReplyWaitMs);
    if (got == 0 || QByteArray(echo.data(), got) != sent)
        return false;
    return bCheckAck(port, 204);
}

bool bWaitForVoltage(TSerialPort& port)
{
    return bWaitAck(port, 205);
}

bool bWaitForSurveyEnd(TSerialPort& port)
{
    return bWaitAck(port, 206);
}

bool bStopSurvey(TSerialPort& port)
{
    TSerialPort::TExchange exchange(port, __func__);
    TAbortPause pause(port);
    port.iRxFlush();
    return port.bTxChar('*') && port.bWaitForChar('>', ReplyWaitMs);
}

QString DownloadEndText(const TDownloadResult& result)
{
    switch (result.End) {
    case deComplete:
        return {};
    case deNotSent:
        return QStringLiteral("The download command could not be sent to the unit");
    case deSilent:
        return QStringLiteral("The unit stopped sending before the end of its memory");
    case dePortFailed:
        return QStringLiteral("The connection to the unit failed before the end of its memory") +
               (result.PortError.isEmpty()
                    ? QString()
                    : QStringLiteral(" (") + result.PortError + QStringLiteral(")"));
    case deAborted:
        return QStringLiteral("The download was stopped before the end of the unit's memory");
    case deLineTooLong:
        return QStringLiteral("The unit sent %1 bytes without a line end, more than any line "
                              "of its memory holds")
            .arg(TDownloadLineSplitter::MaxLineBytes);
    }
    return {};
}

bool bDownloadMemory(TSerialPort& port, QStringList& lines, TLogFile* packetsLog,
                     TDownloadResult& result, const TDownloadHooks& hooks)
{
    TSerialPort::TExchange exchange(port, __func__);
    result = TDownloadResult();
    std::array<char, LineCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('F'))
        return false;
    if (packetsLog) {
        packetsLog->LogText(QString(40, QLatin1Char('-')));
        packetsLog->LogText(QStringLiteral("Collecting New Data"));
        for (const QString& line : lines)
            packetsLog->LogText(line);
    }
    // The same line rules as reading a saved download back.
    TDownloadLineSplitter splitter;
    const auto keepLine = [&](const QString& line) {
        lines.append(line);
        ++result.Lines;
        if (packetsLog)
            packetsLog->LogText(line);
    };
    TRxResult rx;
    while (!splitter.Ended()) {
        const bool ended = port.bRxUntilChar('\n', buffer.data(), LineCapacity, ReplyWaitMs, &rx);
        result.Bytes += rx.Stored;
        const qint64 linesBefore = splitter.LinesEnded();
        const qsizetype taken =
            splitter.Feed(QByteArrayView(buffer.data(), qsizetype(rx.Stored)), keepLine);
        // Only the download itself goes to the observer, never what follows it.
        if (hooks.BytesReceived && taken > 0)
            hooks.BytesReceived(QByteArrayView(buffer.data(), taken));
        // A prompt needs no line end: the end line counts once it is there.
        if (!ended && !splitter.Ended())
            splitter.InputEnded();
        if (hooks.LineReceived && splitter.LinesEnded() > linesBefore)
            hooks.LineReceived(splitter.LastLine());
        if (!ended && !splitter.Ended())
            break;
    }
    switch (splitter.End()) {
    case TDownloadLineSplitter::TEnd::EndLine:
        result.End = deComplete;
        break;
    case TDownloadLineSplitter::TEnd::LineTooLong:
        result.End = deLineTooLong;
        break;
    case TDownloadLineSplitter::TEnd::Open:
        result.End = rx.End == reTimeout   ? deSilent
                     : rx.End == reAborted ? deAborted
                                           : dePortFailed;
        result.PortError = rx.DeviceError.isEmpty() && result.End == dePortFailed
                               ? port.PortFailure()
                               : rx.DeviceError;
        break;
    }
    if (result.End != deComplete)
        result.UnfinishedLine = splitter.PendingLine();
    if (packetsLog) {
        // A cut block must not read as a whole memory to whoever reads the log.
        if (!result.UnfinishedLine.isEmpty())
            packetsLog->LogText(result.UnfinishedLine);
        if (result.End != deComplete)
            packetsLog->LogText(QStringLiteral("Download incomplete - ") + DownloadEndText(result) +
                                (result.UnfinishedLine.isEmpty()
                                     ? QString()
                                     : QStringLiteral("; the line above has no line end")));
        packetsLog->LogText(QStringLiteral("Done Collecting Data"));
        packetsLog->LogText(QString(40, QLatin1Char('=')));
    }
    // What waits after the end line, or after a stop, was sent after 'F'
    // too; it is read off the line (the trace keeps it) and counted, but is
    // no part of the download.
    std::array<char, FlushCapacity> rest{};
    result.Bytes += port.iRxInput(rest.data(), FlushCapacity);
    return result.End == deComplete;
}

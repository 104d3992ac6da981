#include "link/ECMCommunicator.h"

#include "link/SerialPort.h"
#include "log/LogFile.h"
#include "platform/Latin1.h"

#include <array>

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
constexpr int MaxSurveyName = 10;

std::function<void()>& processEventsHook()
{
    static std::function<void()> hook;
    return hook;
}

// Text of a receive buffer, up to its terminating zero.
QString bufferText(const char* buffer)
{
    return FromLatin1(QByteArray(buffer));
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

QString ClockText(const QDateTime& localTime)
{
    // Fixed separators: the unit reads exactly this form, whatever the locale.
    return localTime.toString(QStringLiteral("yy/MM/dd HH:mm:ss"));
}

bool bCheckAck(TSerialPort& port, int code)
{
    TSerialPort::TExchange exchange(port);
    std::array<char, AckCapacity> buffer{};
    return port.bRxUntilChar(']', buffer.data(), AckCapacity, AckWaitMs) &&
           hasAck(bufferText(buffer.data()), code);
}

bool bWaitAck(TSerialPort& port, int code)
{
    TSerialPort::TExchange exchange(port);
    std::array<char, AckCapacity> buffer{};
    // An acknowledgement can straddle two slices: keep what an unfinished
    // slice received, so "[20" then "5]" still reads as [205].
    QString received;
    for (;;) {
        if (port.bAborted())
            return false;
        if (const auto& hook = processEventsHook())
            hook();
        const bool ended = port.bRxUntilChar(']', buffer.data(), AckCapacity, AckSliceMs);
        received = (received + bufferText(buffer.data())).right(AckCapacity);
        if (ended)
            break;
    }
    return hasAck(received, code);
}

bool bIdentify(TSerialPort& port, QString& serialNumber, QString& firmwareVersion)
{
    TSerialPort::TExchange exchange(port);
    std::array<char, IdentifyCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('H'))
        return false;
    if (!port.bRxUntilChar('>', buffer.data(), IdentifyCapacity, IdentifyWaitMs))
        return false;
    const QString reply = bufferText(buffer.data());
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
    TSerialPort::TExchange exchange(port);
    std::array<char, BatteryCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('A'))
        return false;
    if (!port.bRxUntilChar('>', buffer.data(), BatteryCapacity, ReplyWaitMs))
        return false;
    QString rest = afterField(trimmed(bufferText(buffer.data())));
    battery = upToBlank(rest);
    rest = afterField(rest);
    temperature = upToBlank(rest);
    port.iRxFlush();
    return true;
}

bool bSetClock(TSerialPort& port)
{
    TSerialPort::TExchange exchange(port);
    std::array<char, ClockCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('S') || !bCheckAck(port, 901))
        return false;
    const QString clock = ClockText(QDateTime::currentDateTime());
    if (!port.bTxString(clock))
        return false;
    const auto length = unsigned(clock.size());
    if (port.iRxNumChars(buffer.data(), length, ReplyWaitMs) != length)
        return false;
    return port.bRxUntilChar('>', buffer.data(), ClockCapacity, ReplyWaitMs) &&
           bufferText(buffer.data()).contains(clock);
}

bool bClearMemory(TSerialPort& port)
{
    TSerialPort::TExchange exchange(port);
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
    TSerialPort::TExchange exchange(port);
    port.iRxFlush();
    if (!port.bTxChar('*') || !bCheckAck(port, 202))
        return false;
    port.iRxFlush();
    return true;
}

bool bSendSurveyName(TSerialPort& port, const QByteArray& name)
{
    TSerialPort::TExchange exchange(port);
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
    TSerialPort::TExchange exchange(port);
    TAbortPause pause(port);
    port.iRxFlush();
    return port.bTxChar('*') && port.bWaitForChar('>', ReplyWaitMs);
}

bool bDownloadMemory(TSerialPort& port, QStringList& lines, TLogFile* packetsLog,
                     const std::function<void(const QString& line)>& lineReceived)
{
    TSerialPort::TExchange exchange(port);
    std::array<char, LineCapacity> buffer{};
    port.iRxFlush();
    if (!port.bTxChar('F'))
        return false;
    while (port.bRxUntilChar('\n', buffer.data(), LineCapacity, ReplyWaitMs)) {
        const QString line = trimmed(bufferText(buffer.data()));
        if (lineReceived)
            lineReceived(line);
        if (line.contains(QLatin1Char('!')) || line.contains(QLatin1Char('>')))
            break;
        if (!line.isEmpty())
            lines.append(line);
    }
    if (packetsLog) {
        packetsLog->LogText(QString(40, QLatin1Char('-')));
        packetsLog->LogText(QStringLiteral("Collecting New Data"));
        for (const QString& line : lines)
            packetsLog->LogText(line);
        packetsLog->LogText(QStringLiteral("Done Collecting Data"));
        packetsLog->LogText(QString(40, QLatin1Char('=')));
    }
    port.iRxFlush();
    return true;
}

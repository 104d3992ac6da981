/*
 * Emulates the ECM unit's command protocol as a state machine fed one byte at a time. receive()
 * first runs advance() for any due event, then hands each byte to the handler of the current
 * state. Handlers queue reply messages and log lines, which the caller drains with takeOutput()
 * and takeLog(). Every state change goes through enter(), which also sets or clears the single
 * deadline m_due. When that deadline passes, advance() either completes a timed step of a survey
 * or of erasing, or drops a half-typed entry back to Idle. Stored cores and the unit clock, the
 * wall clock plus the offset set by 'S', feed the dump and the readings.
 */
#include "sim/SimulatedUnit.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kClockTextLength = 17; // "yy/mm/dd hh:nn:ss"
// The tenth name byte ends the name, as '#' would.
constexpr int kMaxNameLength = 10;

// The cores a fresh simulator holds: a morning's work in the cold room.
struct StoredCore
{
    const char* name;
    qint64 timestamp;
    double battery;
    double temperature;
};
// The constructor takes the first initialCores of these, with seeds 1 upward.
constexpr StoredCore kStoredCores[] = {
    {"33R71", 1734165778, 6.1, -15.8}, {"33R72", 1734168181, 6.1, -15.6},
    {"33R73", 1734170595, 6.0, -15.1}, {"33R74", 1734173012, 6.0, -14.9},
    {"33R75", 1734175406, 5.9, -14.8},
};

// Reads text[from] through text[from + count - 1] without a bounds check; ParseClockText checks
// the length before calling it.
bool IsDigits(const QByteArray& text, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Accepts only "yy/mm/dd hh:nn:ss" with those separators; returns the local
// time it names as Unix seconds.
std::optional<qint64> ParseClockText(const QByteArray& text)
{
    if (text.size() != kClockTextLength || text[2] != '/' || text[5] != '/' || text[8] != ' ' ||
        text[11] != ':' || text[14] != ':') {
        return std::nullopt;
    }
    // The six two-digit fields start at these offsets.
    for (int at : {0, 3, 6, 9, 12, 15}) {
        if (!IsDigits(text, at, 2)) {
            return std::nullopt;
        }
    }
    auto field = [&text](int at) { return text.mid(at, 2).toInt(); };
    // Years are read as 2000 plus yy. QDate and QTime reject values that pass the digit check but
    // cannot exist, such as 24/02/30 or 25:00:00.
    const QDate date(2000 + field(0), field(3), field(6));
    const QTime time(field(9), field(12), field(15));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time).toSecsSinceEpoch();
}

} // namespace

// toUpper covers the whole marker, so a carriage return becomes <0X0D> and byte 0xab becomes
// <0XAB>.
QString PrintableBytes(const QByteArray& bytes)
{
    QString text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += QLatin1Char(c);
        } else {
            text += QStringLiteral("<0x%1>").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return text;
}

SimulatedUnit::SimulatedUnit(Options options) : m_options(std::move(options))
{
    // An initialCores of 9 gives all five stored cores, and a negative value gives none.
    // m_nextSeed then continues after them, so recorded cores get new seeds.
    const int stored = std::clamp(m_options.initialCores, 0, int(std::size(kStoredCores)));
    for (int i = 0; i < stored; ++i) {
        const StoredCore& c = kStoredCores[i];
        m_memory.push_back(
            MakeSimulatedCore(c.name, c.timestamp, c.battery, c.temperature, m_nextSeed++));
    }
}

QByteArray SimulatedUnit::serial() const
{
    return m_options.oldModel ? "AQT7-003" : "AQT8-012";
}

QByteArray SimulatedUnit::firmware() const
{
    return m_options.oldModel ? "1.20" : "2.04";
}

void SimulatedUnit::receive(const QByteArray& bytes, Clock::time_point now)
{
    // Timed events that fell due before these bytes come first.
    advance(now);
    // Each byte sees the state left by the byte before it, so a single chunk "*6" opens the menu
    // and then starts a survey.
    for (char c : bytes) {
        receiveByte(c, now);
    }
}

void SimulatedUnit::receiveByte(char c, Clock::time_point now)
{
    switch (m_state) {
    case State::Idle:
        idleCommand(c, now);
        break;
    case State::Menu:
        menuCommand(c, now);
        break;
    case State::ConfirmClear:
        // Only an upper-case 'Y' erases; any other byte cancels without being echoed.
        if (c == 'Y') {
            log("received 'Y': erasing memory");
            send("Y\r\nErasing memory...");
            enter(State::Clearing, now + m_options.clearDelay);
        } else {
            log("received '" + PrintableBytes(QByteArray(1, c)) + "': memory not cleared");
            send("\r\nMemory not cleared\r\n>");
            enter(State::Idle, std::nullopt);
        }
        break;
    case State::ClockEntry:
        clockByte(c, now);
        break;
    case State::NameEntry:
        nameByte(c, now);
        break;
    case State::WaitVoltage:
    case State::Collecting:
        // Only '*' aborts. The core is recorded in advance(), so an abort before completion leaves
        // memory unchanged.
        if (c == '*') {
            log("received '*': survey stopped, nothing recorded");
            send("*\r\nSurvey stopped\r\n>");
            enter(State::Idle, std::nullopt);
        } else {
            log("received '" + PrintableBytes(QByteArray(1, c)) + "' during the survey: ignored");
        }
        break;
    case State::Clearing:
        log("received '" + PrintableBytes(QByteArray(1, c)) + "' while erasing: ignored");
        break;
    }
}

void SimulatedUnit::idleCommand(char c, Clock::time_point now)
{
    // Commands are single upper-case bytes. Only '*' is echoed, and CR or LF just repeats the
    // prompt.
    switch (c) {
    case 'H':
        identify();
        break;
    case 'A':
        batteryTemperature();
        break;
    case 'S':
        log("received 'S': set clock, waiting for the date and time");
        send("\r\nSet clock [901]");
        m_entry.clear();
        enter(State::ClockEntry, now + m_options.entryTimeout);
        break;
    case '*':
        log("received '*': command menu");
        send("*\r\n[202]");
        // The menu's deadline is set once here. Bytes the menu ignores do not extend it, unlike
        // bytes typed during clock and name entry.
        enter(State::Menu, now + m_options.entryTimeout);
        break;
    case 'F':
        dumpMemory();
        break;
    case '\r':
    case '\n':
        send("\r\n>");
        break;
    default:
        log("received '" + PrintableBytes(QByteArray(1, c)) + "': unknown command");
        send("\r\n?\r\n>");
        break;
    }
}

void SimulatedUnit::menuCommand(char c, Clock::time_point now)
{
    switch (c) {
    case 'C':
        log("received 'C': clear memory, asking to confirm");
        send("C\r\nClear memory (Y/N)? [201]");
        enter(State::ConfirmClear, now + m_options.entryTimeout);
        break;
    case '6':
        log("received '6': survey, waiting for the name");
        send("6\r\nSurvey name? [203]");
        m_entry.clear();
        enter(State::NameEntry, now + m_options.entryTimeout);
        break;
    case '*':
        log("received '*': left the command menu");
        send("*\r\n>");
        enter(State::Idle, std::nullopt);
        break;
    default:
        log("received '" + PrintableBytes(QByteArray(1, c)) + "' in the command menu: ignored");
        break;
    }
}

void SimulatedUnit::clockByte(char c, Clock::time_point now)
{
    // Every byte counts toward the 17, control bytes included. Each is echoed and restarts the
    // entry timeout.
    m_entry += c;
    send(QByteArray(1, c));
    if (m_entry.size() == kClockTextLength) {
        applyClock();
    } else {
        enter(State::ClockEntry, now + m_options.entryTimeout);
    }
}

void SimulatedUnit::applyClock()
{
    const std::optional<qint64> set = ParseClockText(m_entry);
    if (set) {
        // unitTime() adds this offset to the wall clock: entering a time one hour ahead of it
        // gives 3600. A refused text keeps the old offset.
        m_clockOffset = *set - (m_options.wallClock ? m_options.wallClock()
                                                    : QDateTime::currentSecsSinceEpoch());
        log("clock set to " + QString::fromLatin1(m_entry) +
            QStringLiteral(" (%1 s from this computer)").arg(m_clockOffset));
        send("\r\nClock set: " + m_entry + "\r\n>");
    } else {
        log("clock text '" + PrintableBytes(m_entry) + "' is not yy/mm/dd hh:nn:ss: refused");
        send("\r\nInvalid date/time\r\n>");
    }
    enter(State::Idle, std::nullopt);
}

void SimulatedUnit::nameByte(char c, Clock::time_point now)
{
    // '#' ends the name without being stored or echoed, so "33R76#" gives the name 33R76.
    if (c == '#') {
        finishName(now);
        return;
    }
    m_entry += c;
    send(QByteArray(1, c));
    if (m_entry.size() == kMaxNameLength) {
        finishName(now);
    } else {
        enter(State::NameEntry, now + m_options.entryTimeout);
    }
}

void SimulatedUnit::finishName(Clock::time_point now)
{
    // A '#' with nothing typed before it starts no survey.
    if (m_entry.isEmpty()) {
        log("received an empty survey name: survey not started");
        send("\r\nNo name\r\n>");
        enter(State::Idle, std::nullopt);
        return;
    }
    m_surveyName = m_entry;
    log("survey name '" + PrintableBytes(m_surveyName) +
        QStringLiteral("': waiting %1 ms for the voltage").arg(m_options.surveyDelay.count()));
    send("\r\nWaiting for voltage [204]");
    // surveyDelay runs from the end of the name to voltage on, then again from voltage on to
    // completion.
    enter(State::WaitVoltage, now + m_options.surveyDelay);
}

void SimulatedUnit::advance(Clock::time_point now)
{
    // This loops because one late call may pass several deadlines. Each new deadline counts from
    // the previous one, not from now. With a 3 s delay, a call 7 s after the name turns the
    // voltage on and records the core in the same call.
    while (m_due && now >= *m_due) {
        const Clock::time_point due = *m_due;
        switch (m_state) {
        case State::WaitVoltage:
            // The core's date is the unit time at voltage on, not at completion.
            m_recordingStart = unitTime();
            log("voltage on: collecting data");
            send("\r\nVoltage on, collecting [205]");
            enter(State::Collecting, due + m_options.surveyDelay);
            break;
        case State::Collecting: {
            m_memory.push_back(MakeSimulatedCore(m_surveyName, m_recordingStart, m_battery,
                                                 temperatureNow(), m_nextSeed++));
            // Each recorded core costs 0.02 V, down to 5.2 V; from the starting 6.2 V, that floor
            // is reached after 50 cores.
            m_battery = std::max(5.2, m_battery - 0.02);
            log(QStringLiteral("survey done: core '%1' recorded with %2 points (%3 in memory)")
                    .arg(PrintableBytes(m_surveyName))
                    .arg(m_memory.back().points.size())
                    .arg(m_memory.size()));
            send("\r\nSurvey complete [206]");
            enter(State::Idle, std::nullopt);
            break;
        }
        case State::Clearing:
            m_memory.clear();
            log("memory cleared");
            send("\r\nMemory cleared\r\n>");
            enter(State::Idle, std::nullopt);
            break;
        case State::Menu:
        case State::ConfirmClear:
        case State::ClockEntry:
        case State::NameEntry:
            // A timeout sends nothing, so the program gets no fresh prompt.
            log("no input for a while: back to idle");
            enter(State::Idle, std::nullopt);
            break;
        case State::Idle:
            // No handler gives Idle a deadline through enter(), so this case only ends the loop.
            m_due.reset();
            break;
        }
    }
}

// State and deadline always change together. Without a deadline nextEvent() is empty, so only the
// server's own limits bound its wait.
void SimulatedUnit::enter(State state, std::optional<Clock::time_point> due)
{
    m_state = state;
    m_due = due;
}

void SimulatedUnit::identify()
{
    log("received 'H': identify as " + QString::fromLatin1(serial()) + ", version " +
        QString::fromLatin1(firmware()));
    send("\r\nECM V" + firmware() + "\r\nSerial #" + serial() + "\r\n>");
}

void SimulatedUnit::batteryTemperature()
{
    const double temperature = temperatureNow();
    const QByteArray battery = QByteArray::number(m_battery, 'f', 1);
    const QByteArray celsius = QByteArray::number(temperature, 'f', 1);
    log("received 'A': battery " + QString::fromLatin1(battery) + " V, temperature " +
        QString::fromLatin1(celsius) + " C");
    // Uses the same scaled integers as a core's header lines. The temperature follows the unit
    // clock, so setting the clock shifts it.
    send("\r\nBattery (V).....: " + battery + " (" +
         QByteArray::number(std::lround(m_battery * 103.05)) + ")\r\nTemperature (C).: " + celsius +
         " (" + QByteArray::number(std::lround(temperature * 10.0 + 229.0)) + ")\r\n>");
}

void SimulatedUnit::dumpMemory()
{
    // One message per line, so paced output flows line by line.
    const QByteArray serialText = serial() + " (" + firmware() + ")";
    // Empty memory still gives two messages: the leading line end and the end marker with its
    // prompt.
    QList<QByteArray> dump{"\r\n"};
    for (const SimulatedCore& core : m_memory) {
        dump << "*********************************\r\n";
        for (const QByteArray& line : SimulatedCoreLines(core, serialText)) {
            dump << line + "\r\n";
        }
    }
    dump << "End of memory!\r\n>";

    qsizetype bytes = 0;
    for (const QByteArray& line : dump) {
        bytes += line.size();
        send(line);
    }
    log(QStringLiteral("received 'F': memory dump of %1 cores, %2 lines, %3 bytes")
            .arg(m_memory.size())
            .arg(dump.size())
            .arg(bytes));
}

void SimulatedUnit::send(const QByteArray& message)
{
    // Only queues: nothing reaches the port until the caller takes the output.
    m_output.append(message);
}

void SimulatedUnit::log(const QString& line)
{
    m_log.append(line);
}

qint64 SimulatedUnit::unitTime() const
{
    // Options.wallClock lets tests fix the time. applyClock reads the same source, so the offset
    // and this sum agree.
    const qint64 wall =
        m_options.wallClock ? m_options.wallClock() : QDateTime::currentSecsSinceEpoch();
    return wall + m_clockOffset;
}

double SimulatedUnit::temperatureNow() const
{
    // Swings ±0.4 °C around -15 °C, with a period of about 5655 s (2π × 900).
    return -15.0 + 0.4 * std::sin(static_cast<double>(unitTime()) / 900.0);
}

QList<QByteArray> SimulatedUnit::takeOutput()
{
    // Leaves the queue empty, so each message is handed out once.
    return std::exchange(m_output, {});
}

QStringList SimulatedUnit::takeLog()
{
    return std::exchange(m_log, {});
}

#pragma once

#include "sim/SimulatedCore.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The ECM unit's side of the serial protocol, independent of any port: bytes
// go in through receive(), answers come out of takeOutput() as messages that
// are each written in one go (so an acknowledgement never arrives in pieces),
// and timed events (voltage on, survey done, memory erased) happen in
// advance(). Time is passed in so tests can drive it.
class SimulatedUnit
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        bool oldModel = false;
        std::chrono::milliseconds surveyDelay{3000}; // before voltage on, and again before done
        std::chrono::milliseconds clearDelay{1000};
        std::chrono::milliseconds entryTimeout{10000}; // a half-typed command is dropped after this
        int initialCores = 3;
        std::function<qint64()> wallClock; // Unix seconds; empty: the system clock
    };

    explicit SimulatedUnit(Options options);

    void receive(const QByteArray& bytes, Clock::time_point now);
    void advance(Clock::time_point now);
    std::optional<Clock::time_point> nextEvent() const { return m_due; }

    QList<QByteArray> takeOutput();
    QStringList takeLog();

    QByteArray serial() const;
    QByteArray firmware() const;
    int coreCount() const { return static_cast<int>(m_memory.size()); }

private:
    enum class State
    {
        Idle,
        Menu,
        ConfirmClear,
        Clearing,
        ClockEntry,
        NameEntry,
        WaitVoltage,
        Collecting,
    };

    void receiveByte(char c, Clock::time_point now);
    void idleCommand(char c, Clock::time_point now);
    void menuCommand(char c, Clock::time_point now);
    void clockByte(char c, Clock::time_point now);
    void nameByte(char c, Clock::time_point now);
    void finishName(Clock::time_point now);
    void enter(State state, std::optional<Clock::time_point> due);

    void identify();
    void batteryTemperature();
    void dumpMemory();
    void applyClock();

    void send(const QByteArray& message);
    void log(const QString& line);
    qint64 unitTime() const;
    double temperatureNow() const;

    Options m_options;
    State m_state = State::Idle;
    std::optional<Clock::time_point> m_due;
    QByteArray m_entry; // clock or name text being typed
    QByteArray m_surveyName;
    qint64 m_clockOffset = 0;
    qint64 m_recordingStart = 0;
    double m_battery = 6.2;
    std::uint32_t m_nextSeed = 1;
    std::vector<SimulatedCore> m_memory;
    QList<QByteArray> m_output;
    QStringList m_log;
};

// Bytes as text for the console: printable ASCII as is, others as <0x0D>.
QString PrintableBytes(const QByteArray& bytes);

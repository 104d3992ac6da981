#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

// One measurement point as the unit records it.
struct SimulatedPoint
{
    double position = 0.0; // metres along the core
    double current = 0.0;  // microamperes
    std::int32_t currentCount = 0;
    std::int32_t positionCount = 0;
};

// One core held in the simulated unit's memory.
struct SimulatedCore
{
    QByteArray name;
    qint64 timestamp = 0; // Unix seconds
    double battery = 0.0;
    double temperature = 0.0;
    double output = 0.0;
    std::vector<SimulatedPoint> points;
};

// A core of a few hundred points with a plausible conductivity profile: a
// wavy background, noise, a few acid peaks and a low start where the wand
// first touches the ice. The same seed gives the same core.
SimulatedCore MakeSimulatedCore(const QByteArray& name, qint64 timestamp, double battery,
                                double temperature, std::uint32_t seed);

// The dump lines of one core (without line ends): the six header lines, then
// one line per point. serial is the unit's serial text with its version.
QList<QByteArray> SimulatedCoreLines(const SimulatedCore& core, const QByteArray& serial);

// "yy/MM/dd hh:mm:ss" of a Unix time in local time, as the unit shows dates.
QByteArray UnitDateText(qint64 unixSeconds);

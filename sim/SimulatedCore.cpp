/*
 * Builds synthetic cores from a seed and renders them as the unit's dump text. MakeSimulatedCore
 * draws every random value from one generator in a fixed order, so reordering or adding a draw
 * changes every core made from a given seed. SimulatedCoreLines turns a core into six header lines
 * and one line per point. Each header value is shown rounded and also as a scaled integer.
 */
#include "sim/SimulatedCore.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

struct Peak
{
    double centre;
    double height;
    double width;
};

QByteArray Fixed(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

// std::lround rounds halves away from zero: 628.605 gives 629 and -2.5 gives -3.
QByteArray Raw(double value)
{
    return QByteArray::number(static_cast<qint64>(std::lround(value)));
}

} // namespace

SimulatedCore MakeSimulatedCore(const QByteArray& name, qint64 timestamp, double battery,
                                double temperature, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&rng](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(rng);
    };
    std::normal_distribution<double> noise(0.0, 0.04);

    SimulatedCore core;
    core.name = name;
    core.timestamp = timestamp;
    core.battery = battery;
    core.temperature = temperature;
    core.output = uniform(2580.0, 2690.0);

    // 200 to 400 points at 1 mm steps, so a core is 0.2 to 0.4 m long.
    const int count = std::uniform_int_distribution<int>(200, 400)(rng);
    const double length = count * 0.001;
    const double base = uniform(1.2, 2.2);
    const double wave1 = uniform(0.08, 0.2);
    const double wave2 = uniform(0.02, 0.05);
    const double phase1 = uniform(0.0, 2.0 * std::numbers::pi);
    const double phase2 = uniform(0.0, 2.0 * std::numbers::pi);

    std::vector<Peak> peaks(std::uniform_int_distribution<int>(1, 3)(rng));
    for (Peak& peak : peaks) {
        // Centres fall between 0.05 m and 2 cm before the end. Even the shortest core, 0.2 m,
        // leaves the range 0.05 to 0.18 m.
        peak = {uniform(0.05, length - 0.02), uniform(2.0, 9.0), uniform(0.002, 0.008)};
    }

    core.points.reserve(count);
    int positionCount = 0;
    for (int i = 0; i < count; ++i) {
        const double x = i * 0.001;
        double current = base + 0.35 * std::sin(2.0 * std::numbers::pi * x / wave1 + phase1) +
                         0.15 * std::sin(2.0 * std::numbers::pi * x / wave2 + phase2) + noise(rng);
        for (const Peak& peak : peaks) {
            const double d = (x - peak.centre) / peak.width;
            current += peak.height * std::exp(-0.5 * d * d);
        }
        // This start factor is 0.2 at the first point, about 0.71 at the fifth and nearly 1 by the
        // twentieth, giving the low start.
        current *= 1.0 - 0.8 * std::exp(-i / 4.0);
        current = std::max(current, 0.0);

        // Counts grow by 2 to 4 per point, so they strictly increase.
        positionCount += std::uniform_int_distribution<int>(2, 4)(rng);
        const double countNoise = std::uniform_real_distribution<double>(-600.0, 600.0)(rng);
        // A current of 1.9 gives 8713300, plus noise within ±600.
        core.points.push_back(
            {x, current,
             static_cast<std::int32_t>(std::lround(8700000.0 + current * 7000.0 + countNoise)),
             positionCount});
    }
    return core;
}

QList<QByteArray> SimulatedCoreLines(const SimulatedCore& core, const QByteArray& serial)
{
    QList<QByteArray> lines;
    lines.reserve(6 + static_cast<qsizetype>(core.points.size()));
    lines << "Name............: " + core.name;
    lines << "ECM Serial......: " + serial;
    lines << "Date............: " + UnitDateText(core.timestamp) + " (" +
                 QByteArray::number(core.timestamp) + ")";
    // Example: battery 6.1 shows as "6.1 (629)", since 6.1 × 103.05 = 628.605 rounds to 629.
    // Temperature -15.8 shows as "-15.8 (71)".
    lines << "Battery (V).....: " + Fixed(core.battery, 1) + " (" + Raw(core.battery * 103.05) +
                 ")";
    lines << "Temperature (C).: " + Fixed(core.temperature, 1) + " (" +
                 Raw(core.temperature * 10.0 + 229.0) + ")";
    lines << "Output (V)......: " + Fixed(core.output, 1) + " (" + Raw(core.output * 3352.14) + ")";
    for (const SimulatedPoint& point : core.points) {
        // The unit pads the third value to two columns: "0.000, 1.9,  0, 8713925, 3".
        lines << Fixed(point.position, 3) + ", " + Fixed(point.current, 1) + ",  0, " +
                     QByteArray::number(point.currentCount) + ", " +
                     QByteArray::number(point.positionCount);
    }
    return lines;
}

// Uses the process's local time zone; years show only their last two digits.
QByteArray UnitDateText(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString("yy/MM/dd hh:mm:ss").toLatin1();
}

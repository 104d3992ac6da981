#pragma once

#include "platform/LocaleFormat.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class TECMPoints;

// A core with a missing reading on more than this share of its points is marked.
inline constexpr double kQuickLookMaxMissingShare = 0.05;
// This many equal currents in a row look like a stuck reading or a lost contact.
inline constexpr int kQuickLookStuckRun = 20;

// Why a core looks wrong at a first glance.
enum class TQuickLookMark
{
    NoPoints,
    ManyMissing,
    PositionBackwards,
    StuckCurrent
};

// Figures of one core that tell at a glance whether it should be measured
// again. Positions in metres, currents in microamperes; figures over readings
// that are missing everywhere stay empty.
struct TQuickLook
{
    int PointCount = 0;
    int MissingCurrent = 0;
    int MissingPosition = 0;
    // Points that miss one reading or both.
    int PointsMissingReading = 0;

    std::optional<double> PositionMin;
    std::optional<double> PositionMax;
    // Largest distance between the positions of neighbouring points that have one.
    std::optional<double> LargestStep;
    std::optional<double> CurrentMin;
    std::optional<double> CurrentMedian;
    std::optional<double> CurrentMax;

    // The first point whose position lies before that of the point before it.
    std::optional<int> BackwardsAt;
    double BackwardsFrom = 0;
    double BackwardsTo = 0;

    // The longest run of equal currents in a row, where it starts and its value.
    int LongestEqualRun = 0;
    int EqualRunStart = 0;
    double EqualRunCurrent = 0;
    std::optional<double> EqualRunPosition;

    std::vector<TQuickLookMark> Marks() const;
};

// One pass over a core's points, in point order.
TQuickLook ComputeQuickLook(const TECMPoints& points);

// The figures in one short text, positions in metres or feet.
QString QuickLookSummary(const TQuickLook& look, bool metric,
                         QChar decimalSeparator = UserDecimalSeparator());

// One sentence per mark, saying what looks wrong and where; empty when nothing does.
QStringList QuickLookReasons(const TQuickLook& look, bool metric,
                             QChar decimalSeparator = UserDecimalSeparator());

#pragma once

#include <QString>
#include <optional>

// One line of the drilling log as the catalogue keeps it: where a core sat
// in the borehole and how it was measured. Plain values; the record's own
// computations take them as they are.
struct TDepthLogRow
{
    enum class TDirection
    {
        Down, // position 0 at the top of the core
        Up    // position 0 at its bottom
    };

    QString name;
    double topDepthM = 0;
    TDirection direction = TDirection::Down;
    std::optional<double> lengthM;
    double trimTopMm = 0;
    double trimBottomMm = 0;
    QString note;

    bool operator==(const TDepthLogRow&) const = default;
};

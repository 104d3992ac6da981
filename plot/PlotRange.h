#pragma once

#include <QPointF>
#include <QRectF>

// The part of the data a plot shows, in data units (position, current).
struct TPlotRange
{
    double XMin = 0;
    double XMax = 1;
    double YMin = 0;
    double YMax = 1;

    double Width() const { return XMax - XMin; }
    double Height() const { return YMax - YMin; }
    bool operator==(const TPlotRange&) const = default;

    // Scaled by `factor` (below 1 zooms in) around `anchor`, which stays where it is.
    TPlotRange ZoomedX(double anchor, double factor) const;
    TPlotRange ZoomedY(double anchor, double factor) const;
    TPlotRange Moved(double dx, double dy) const;
    // The range between two corners, in any order.
    static TPlotRange Between(QPointF a, QPointF b);
    // Never narrower than a plot can tell apart nor wider than it can hold;
    // a range of a single value is widened around it.
    TPlotRange Limited() const;
};

// What a plot's wheel notch scales its range by.
inline constexpr double kWheelZoom = 0.8;

// Maps data to pixels of a plot area and back; y grows upwards.
class TPlotMapping
{
public:
    TPlotMapping(const TPlotRange& range, const QRectF& area);

    double X(double x) const { return m_area.left() + (x - m_range.XMin) * m_sx; }
    double Y(double y) const { return m_area.bottom() - (y - m_range.YMin) * m_sy; }
    QPointF ToPixel(QPointF data) const { return {X(data.x()), Y(data.y())}; }
    QPointF ToData(QPointF pixel) const;
    const TPlotRange& Range() const { return m_range; }
    const QRectF& Area() const { return m_area; }

private:
    TPlotRange m_range;
    QRectF m_area;
    double m_sx;
    double m_sy;
};

// The range shown in `area` after `notches` wheel notches (positive zooms in)
// at `pixel`: the data under the pointer stays under it. The positions by
// default, the currents when `currents`.
TPlotRange WheelZoomed(const TPlotRange& range, const QRectF& area, QPointF pixel, double notches,
                       bool currents);

// The range `start` dragged in `area` from pixel `from` to `to`: the data
// under the pointer follows it.
TPlotRange Panned(const TPlotRange& start, const QRectF& area, QPointF from, QPointF to);

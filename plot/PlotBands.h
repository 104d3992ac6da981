#pragma once

#include <QRectF>
#include <vector>

class QPainter;

// Bands across a plot's whole height (the shading of missing readings, a
// record's peaks), gathered and filled in one go.
class TPlotBands
{
public:
    // `painter` tells the device the bands are for.
    explicit TPlotBands(const QPainter& painter);

    // The band from left to right over the area's height.
    void Add(double left, double right, const QRectF& area);
    // Fills them with the painter's brush, without a pen.
    void Fill(QPainter& painter) const;

private:
    bool m_raster;
    double m_ratio;
    std::vector<QRectF> m_rects;
};

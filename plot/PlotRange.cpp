/*
 * Keeps plot ranges within spans that a double and a plot can handle, and derives new ranges from
 * zooms, pans and drag boxes, each passed through Limited. TPlotMapping limits its own range and
 * scales each axis by area size over range size, so converting between data and pixels never
 * divides by zero. WheelZoomed and Panned build a mapping of the current range to turn pointer
 * pixels into data before adjusting it.
 */
#include "plot/PlotRange.h"

#include <algorithm>
#include <cmath>

namespace {

// A span below this share of its values cannot be told apart in a double.
constexpr double kMinRelativeSpan = 1e-9;
// An absolute floor for a span, for values near zero where the relative floor vanishes.
constexpr double kMinSpan = 1e-6;
constexpr double kMaxSpan = 1e12;

void limit(double& low, double& high)
{
    // Non-finite ends reset the axis to 0..1.
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 1;
    }
    if (low > high)
        std::swap(low, high);
    // The halves are added separately, so two ends near the largest double cannot overflow.
    const double centre = low / 2 + high / 2;
    const double span = high - low;
    const double least = std::max(kMinSpan, kMinRelativeSpan * std::fabs(centre));
    if (span >= least && span <= kMaxSpan)
        return;
    double wanted = std::min(span, kMaxSpan);
    if (span < least)
        wanted = low == high ? std::max(1.0, std::fabs(centre) * 0.1) : least;
    low = centre - wanted / 2;
    high = centre + wanted / 2;
}

} // namespace

TPlotRange TPlotRange::ZoomedX(double anchor, double factor) const
{
    TPlotRange zoomed = *this;
    // Each end's distance from the anchor scales by factor, so the anchor stays put. Range 0..10
    // with anchor 2 and factor 0.8 gives 0.4..8.4.
    zoomed.XMin = anchor - (anchor - XMin) * factor;
    zoomed.XMax = anchor + (XMax - anchor) * factor;
    return zoomed.Limited();
}

TPlotRange TPlotRange::ZoomedY(double anchor, double factor) const
{
    TPlotRange zoomed = *this;
    zoomed.YMin = anchor - (anchor - YMin) * factor;
    zoomed.YMax = anchor + (YMax - anchor) * factor;
    return zoomed.Limited();
}

TPlotRange TPlotRange::Moved(double dx, double dy) const
{
    return TPlotRange{XMin + dx, XMax + dx, YMin + dy, YMax + dy}.Limited();
}

TPlotRange TPlotRange::Between(QPointF a, QPointF b)
{
    return TPlotRange{std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()),
                      std::max(a.y(), b.y())}
        .Limited();
}

TPlotRange TPlotRange::Limited() const
{
    TPlotRange limited = *this;
    limit(limited.XMin, limited.XMax);
    limit(limited.YMin, limited.YMax);
    return limited;
}

// Width and height are at least 1, so an empty area still gives a finite scale.
TPlotMapping::TPlotMapping(const TPlotRange& range, const QRectF& area)
    : m_range(range.Limited()), m_area(area), m_sx(std::max(1.0, area.width()) / m_range.Width()),
      m_sy(std::max(1.0, area.height()) / m_range.Height())
{
}

QPointF TPlotMapping::ToData(QPointF pixel) const
{
    // The inverse of X and Y, with y measured up from the area's bottom.
    return {m_range.XMin + (pixel.x() - m_area.left()) / m_sx,
            m_range.YMin + (m_area.bottom() - pixel.y()) / m_sy};
}

TPlotRange WheelZoomed(const TPlotRange& range, const QRectF& area, QPointF pixel, double notches,
                       bool currents)
{
    const QPointF anchor = TPlotMapping(range, area).ToData(pixel);
    // Two notches give 0.8² = 0.64; a negative count gives a factor above 1 and zooms out.
    const double factor = std::pow(kWheelZoom, notches);
    return currents ? range.ZoomedY(anchor.y(), factor) : range.ZoomedX(anchor.x(), factor);
}

TPlotRange Panned(const TPlotRange& start, const QRectF& area, QPointF from, QPointF to)
{
    const TPlotMapping mapping(start, area);
    // The move is from minus to, so the range shifts against the drag and the data follows the
    // pointer.
    const QPointF moved = mapping.ToData(from) - mapping.ToData(to);
    return start.Moved(moved.x(), moved.y());
}

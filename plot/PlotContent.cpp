/*
 * Turns a collection's cores into what a plot draws. Series resolves the primary and overlay keys
 * into cores with their colours, and Title and the axis titles label them. Bounds walks every
 * drawn point once through two TAxisBounds to get the span and the readings left out, and
 * FullRange widens that span. PlotSegments splits one core's line at its gaps; it and Bounds both
 * take their points from VisitPlotPoints.
 */
#include "plot/PlotContent.h"

#include "plot/PlotBounds.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Room above and below the currents, as a share of their span.
constexpr double kCurrentMargin = 0.05;

// Colour-blind-safe colours first, then hues a golden angle apart.
constexpr std::array<QRgb, 10> kPalette{0xff0072b2, 0xffd55e00, 0xff009e73, 0xffcc79a7, 0xffe69f00,
                                        0xff56b4e9, 0xff8c564b, 0xff7a5195, 0xff9a9a00, 0xff17a2b8};

} // namespace

QString PlotText(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        // Covers C0 controls (tab and newline too), DEL, the C1 controls and U+FFFE and U+FFFF,
        // one UTF-16 unit at a time, so surrogate pairs pass unchanged.
        if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0xfffe || code == 0xffff)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QString TPlotSeries::Label() const
{
    return PlotText(Core->GetName() + QStringLiteral("  ") + Core->GetTimeText());
}

QColor PrimaryColour()
{
    return QColor(0x20, 0x20, 0x20);
}

QColor OverlayColour(int index)
{
    // A negative index takes the first colour. Past the ten palette colours the hue steps 0.381966
    // of a turn: index 10 gives fmod(0.61 + 3.81966, 1) ≈ 0.430.
    index = std::max(0, index);
    if (size_t(index) < kPalette.size())
        return QColor::fromRgb(kPalette[size_t(index)]);
    const double hue = std::fmod(0.61 + 0.381966 * index, 1.0);
    return QColor::fromHslF(float(hue), 0.65f, 0.42f);
}

std::vector<TPlotSeries> TPlotContent::Series() const
{
    std::vector<TPlotSeries> series;
    if (Data == nullptr)
        return series;
    if (Primary) {
        if (const TECMCore* core = Data->CoreAt(*Primary))
            series.push_back({*Primary, core, PrimaryColour(), true});
    }
    std::vector<int32_t> keys = Overlays;
    // Sorting and removing duplicates gives key order and each overlay once; the primary is
    // skipped below so that it is not drawn twice.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (int32_t key : keys) {
        if (Primary && key == *Primary)
            continue;
        if (const TECMCore* core = Data->CoreAt(key))
            series.push_back({key, core, OverlayColour(Data->IndexOf(key)), false});
    }
    return series;
}

QString TPlotContent::Title() const
{
    const std::vector<TPlotSeries> series = Series();
    if (series.empty())
        return QString();
    // A primary core or a lone overlay names the plot; several overlays without a primary give a
    // count such as "3 cores".
    if (series.front().Primary || series.size() == 1)
        return PlotText(series.front().Core->GetName() + QStringLiteral(" \u2014 ") +
                        series.front().Core->GetTimeText());
    return QStringLiteral("%1 cores").arg(series.size());
}

QString TPlotContent::XTitle() const
{
    return Metric ? QStringLiteral("Position (m)") : QStringLiteral("Position (ft)");
}

QString TPlotContent::YTitle()
{
    return QStringLiteral("Current (\u00B5A)");
}

TPlotBounds TPlotContent::Bounds() const
{
    TAxisBounds x;
    TAxisBounds y;
    for (const TPlotSeries& one : Series())
        VisitPlotPoints(
            *one.Core, Metric,
            [&x, &y](QPointF point) {
                x.Add(point.x(), point);
                y.Add(point.y(), point);
            },
            [] {});
    TPlotBounds bounds;
    const std::optional<TAxisBounds::TResult> xs = x.Result();
    const std::optional<TAxisBounds::TResult> ys = y.Result();
    // Both axes are fed the same points, so both results are either empty or not.
    if (!xs || !ys)
        return bounds;
    bounds.Range = TPlotRange{xs->Min, xs->Max, ys->Min, ys->Max};
    bounds.LeftOut = xs->LeftOut;
    // A reading far out on both axes is one reading.
    for (QPointF point : ys->LeftOut) {
        if (std::find(bounds.LeftOut.begin(), bounds.LeftOut.end(), point) == bounds.LeftOut.end())
            bounds.LeftOut.push_back(point);
    }
    return bounds;
}

std::optional<TPlotRange> TPlotContent::FullRange(const TPlotBounds& bounds)
{
    std::optional<TPlotRange> range = bounds.Range;
    if (!range)
        return range;
    // Room below too: a flat zero (a lost contact) must not hide in the axis.
    const double margin = range->Height() * kCurrentMargin;
    range->YMin -= margin;
    range->YMax += margin;
    return range->Limited();
}

std::vector<std::vector<QPointF>> PlotSegments(const TECMCore& core, bool metric)
{
    // A gap opens a new segment only when the current one has points, and an empty last one is
    // dropped: A, B, gap, gap, C gives [[A, B], [C]], and a core with no drawn point gives none.
    std::vector<std::vector<QPointF>> segments(1);
    VisitPlotPoints(
        core, metric, [&segments](QPointF point) { segments.back().push_back(point); },
        [&segments] {
            if (!segments.back().empty())
                segments.emplace_back();
        });
    if (segments.back().empty())
        segments.pop_back();
    return segments;
}

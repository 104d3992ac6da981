/*
 * Draws the primary core and the overlay cores of a TECMData and lets the user zoom, pan, hover
 * and pick points. The base picture is cached in a pixmap until the content, the data's
 * generation, the visible range, the size or the pixel ratio changes; the marked point, the
 * readout, the drag box and the focus frame are drawn over it on each paint. The range shown is
 * m_zoom, or the full range cached with the gap marks when m_zoom is empty. Zoom changes go
 * through SetZoom and content changes through ContentChanged, and both clear the hover.
 */
#include "ui/plot/CorePlot.h"

#include "model/ECMPoint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// One notch of the wheel shows this share of the range.
constexpr double kKeyPan = 0.1;
// A press that moves less than this is a click, not a drag.
constexpr double kDragThreshold = 4;
// A box thinner than this zooms the other axis only.
constexpr double kThinBox = 6;
// Colour of the zoom box: its dashed outline uses it as is, and its fill uses it at alpha 40.
const QColor kBand(0x30, 0x60, 0xc0);
// Colour of the ring drawn around the point marked from the points list.
const QColor kMarked(0xd0, 0x20, 0x20);

} // namespace

TCorePlot::TCorePlot(QWidget* parent) : QWidget(parent), m_style(TPlotStyle::Default())
{
    // Strong focus lets the keys handled below reach the plot, and mouse tracking gives hover
    // moves with no button pressed. The opaque flag fits because the cached pixmap covers the
    // whole widget.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The single-shot timer holds a click's pick until the double-click interval has passed;
    // EmitPick then sends it.
    m_pickTimer.setSingleShot(true);
    connect(&m_pickTimer, &QTimer::timeout, this, &TCorePlot::EmitPick);
}

uint64_t TCorePlot::Generation() const
{
    // Returns 0 when there is no collection, so the caches can still build and compare their keys.
    return m_content.Data != nullptr ? m_content.Data->Generation() : 0;
}

// Recomputes the full range and the marks only when the content differs from the cached copy or
// the collection reports a new generation. The returned reference stays valid until one of those
// changes.
const TCorePlot::TDerived& TCorePlot::Derived() const
{
    const uint64_t generation = Generation();
    if (!m_derived || !(m_derived->Content == m_content) || m_derived->Generation != generation) {
        const TPlotBounds bounds = m_content.Bounds();
        m_derived = TDerived{m_content, generation, TPlotContent::FullRange(bounds),
                             TPlotMarks::Of(m_content, bounds)};
    }
    return *m_derived;
}

const std::vector<TPlotGap>& TCorePlot::Gaps() const
{
    return Derived().Marks.Gaps;
}

QSize TCorePlot::sizeHint() const
{
    return {600, 240};
}

QSize TCorePlot::minimumSizeHint() const
{
    return {160, 60};
}

// A new collection drops the zoom, which belonged to the old data.
void TCorePlot::SetData(const TECMData* data)
{
    if (m_content.Data == data)
        return;
    m_content.Data = data;
    m_zoom.reset();
    ContentChanged();
}

// A new primary core drops the marked point, whose index belonged to the old core, and drops the
// zoom as well.
void TCorePlot::SetPrimary(std::optional<int32_t> key)
{
    if (m_content.Primary == key)
        return;
    m_content.Primary = key;
    m_marked.reset();
    m_zoom.reset();
    ContentChanged();
}

// Overlays keep the zoom, so ticking a core adds it to the current view.
void TCorePlot::SetOverlays(std::vector<int32_t> keys)
{
    if (m_content.Overlays == keys)
        return;
    m_content.Overlays = std::move(keys);
    ContentChanged();
}

// Only the x axis is a length, so currents keep their range. Switching to metric divides the
// zoom's x ends by kFeetPerMetre, and switching back multiplies them.
void TCorePlot::SetMetric(bool metric)
{
    if (m_content.Metric == metric)
        return;
    // The same part of the core stays in view, now in the other unit.
    if (m_zoom) {
        const double factor = metric ? 1 / kFeetPerMetre : kFeetPerMetre;
        m_zoom->XMin *= factor;
        m_zoom->XMax *= factor;
    }
    m_content.Metric = metric;
    ContentChanged();
}

void TCorePlot::ContentChanged()
{
    // The hover, the gap readout and a pending pick all refer to what was drawn before, so they
    // are dropped. The signal is sent because the full range may change even with no zoom.
    m_hover.reset();
    m_hoverGap.reset();
    m_pickTimer.stop();
    m_pendingPick.reset();
    update();
    emit VisibleRangeChanged();
}

TPlotRange TCorePlot::VisibleRange() const
{
    if (m_zoom)
        return *m_zoom;
    // With no zoom and no full range, for example with no data, a default TPlotRange is returned.
    return Derived().FullRange.value_or(TPlotRange());
}

void TCorePlot::SetZoom(std::optional<TPlotRange> zoom)
{
    // The range is limited before the comparison, so a request that limits to the current zoom
    // changes nothing and causes no repaint.
    if (zoom)
        zoom = zoom->Limited();
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_hover.reset();
    m_hoverGap.reset();
    update();
    emit VisibleRangeChanged();
}

void TCorePlot::ResetZoom()
{
    SetZoom(std::nullopt);
}

void TCorePlot::SetMarkedPoint(std::optional<int> index)
{
    if (m_marked == index)
        return;
    m_marked = index;
    update();
}

TPlotLayout TCorePlot::Layout() const
{
    // The layout is rebuilt on each call; PlotArea, ToWidget and the mouse handlers all lay out
    // again for the whole widget rect.
    return LayoutPlot(m_content, VisibleRange(), QRectF(rect()), m_style);
}

QRectF TCorePlot::PlotArea() const
{
    return Layout().Area;
}

QPointF TCorePlot::ToWidget(QPointF data) const
{
    return TPlotMapping(VisibleRange(), PlotArea()).ToPixel(data);
}

QString TCorePlot::ReadoutText() const
{
    const QString unit = m_content.Metric ? QStringLiteral("m") : QStringLiteral("ft");
    // A gap readout names the primary core. A point readout numbers points from 1, so Index 0
    // shows "point 1", and gives the position and current with three decimals each.
    if (m_hoverGap) {
        const TECMCore* core = m_content.Data->CoreAt(*m_content.Primary);
        return PlotText(core->GetName()) + QStringLiteral(", ") +
               GapText(*m_hoverGap, unit, m_style.DecimalSeparator);
    }
    if (!m_hover)
        return QString();
    return QStringLiteral("%1, point %2: %3 %4, %5 \u00B5A")
        .arg(m_hover->Name)
        .arg(m_hover->Index + 1)
        .arg(FormatFixed(m_hover->Data.x(), 3, m_style.DecimalSeparator), unit,
             FormatFixed(m_hover->Data.y(), 3, m_style.DecimalSeparator));
}

// Draws apart from the screen cache, onto white, into an image of size times ratio pixels; 600 by
// 240 at ratio 2 gives 1200 by 480. The layout uses the logical size.
QImage TCorePlot::Picture(QSize size, double pixelRatio) const
{
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    TPlotStyle style = m_style;
    style.PixelRatio = pixelRatio;
    const TPlotRange range = VisibleRange();
    PaintPlot(painter, LayoutPlot(m_content, range, QRectF(QPointF(), QSizeF(size)), style),
              m_content, range, style, Derived().Marks);
    return image;
}

// Compares squared pixel distances and considers only points that fall inside the plot area; on a
// tie, the first point found is kept. The index also counts the points passed to the second
// callback, so it gives the point's place in the core, not its place among the drawn points.
std::optional<TCorePlot::TNearest> TCorePlot::Nearest(QPointF pixel, bool primaryOnly) const
{
    const TPlotLayout layout = Layout();
    const TPlotMapping mapping(VisibleRange(), layout.Area);
    std::optional<TNearest> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (const TPlotSeries& series : m_content.Series()) {
        if (primaryOnly && !series.Primary)
            continue;
        int index = 0;
        VisitPlotPoints(
            *series.Core, m_content.Metric,
            [&](QPointF point) {
                const QPointF at = mapping.ToPixel(point);
                const double dx = at.x() - pixel.x();
                const double dy = at.y() - pixel.y();
                const double distance = dx * dx + dy * dy;
                if (distance < best && layout.Area.contains(at)) {
                    best = distance;
                    nearest = TNearest{series.Key, index, point, series.Colour,
                                       PlotText(series.Core->GetName())};
                }
                ++index;
            },
            [&index] { ++index; });
    }
    return nearest;
}

void TCorePlot::paintEvent(QPaintEvent*)
{
    const double ratio = devicePixelRatioF();
    const TPlotRange range = VisibleRange();
    const TPictureKey key{m_content, Generation(), range, size(), ratio};
    // The picture is drawn again whenever anything it shows has changed,
    // the collection included; the pointer's marks go over it.
    if (!m_pictureKey || !(*m_pictureKey == key)) {
        // The pixmap is sized in device pixels, so 600 by 240 at ratio 1.5 gives 900 by 360. Its
        // ratio is set so that it draws back at widget size.
        m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
        m_picture.setDevicePixelRatio(ratio);
        QPainter painter(&m_picture);
        TPlotStyle style = m_style;
        style.PixelRatio = ratio;
        PaintPlot(painter, LayoutPlot(m_content, range, QRectF(rect()), style), m_content, range,
                  style, Derived().Marks);
        m_pictureKey = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);

    const QRectF area = PlotArea();
    const TPlotMapping mapping(range, area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The marked index is looked up among the primary core's points. A point without a position or
    // a current, or one zoomed out of the area, gets no ring.
    if (m_marked && m_content.Primary && m_content.Data != nullptr) {
        if (const TECMCore* core = m_content.Data->CoreAt(*m_content.Primary)) {
            const auto found = core->GetPoints().find(*m_marked);
            if (found != core->GetPoints().end() && !IsNoValue(found->second.GetPosition()) &&
                !IsNoValue(found->second.GetCurrent())) {
                const QPointF at =
                    mapping.ToPixel({PlotPosition(found->second.GetPosition(), m_content.Metric),
                                     found->second.GetCurrent()});
                if (area.contains(at)) {
                    painter.setPen(QPen(kMarked, 2));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawEllipse(at, 5, 5);
                }
            }
        }
    }
    if (m_hover || m_hoverGap) {
        if (m_hover) {
            const QPointF at = mapping.ToPixel(m_hover->Data);
            painter.setPen(QPen(m_hover->Colour, 1.5));
            painter.setBrush(Qt::white);
            painter.drawEllipse(at, 3.5, 3.5);
        }
        const QString text = ReadoutText();
        painter.setFont(m_style.Font);
        const QFontMetricsF metrics(m_style.Font);
        // The readout box sits at the top left of the plot area, no wider than the area minus 8
        // pixels. Text that does not fit is elided at the right.
        const QRectF box(area.left() + 4, area.top() + 4,
                         std::min(area.width() - 8, metrics.horizontalAdvance(text) + 8),
                         metrics.height() + 4);
        painter.setPen(QColor(0xa0, 0xa0, 0xa0));
        painter.setBrush(QColor(255, 255, 255, 225));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text, Qt::ElideRight, box.width() - 8));
    }
    if (m_drag == TDrag::Box && !DragBox().isEmpty()) {
        QColor fill = kBand;
        fill.setAlpha(40);
        painter.setPen(QPen(kBand, 1, Qt::DashLine));
        painter.setBrush(fill);
        painter.drawRect(DragBox());
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The frame is inset by half a pixel so that the one-pixel dotted line falls inside the
        // widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// Returns an empty box until the pointer has moved at least kDragThreshold pixels along either
// axis, so a shaky click does not zoom. After that, the box is clipped to the plot area.
QRectF TCorePlot::DragBox() const
{
    const QPointF travel = m_dragNow - m_dragStart;
    if (std::max(std::fabs(travel.x()), std::fabs(travel.y())) < kDragThreshold)
        return {};
    return QRectF(m_dragStart, m_dragNow).normalized().intersected(PlotArea());
}

void TCorePlot::wheelEvent(QWheelEvent* event)
{
    // There are 120 angle units per notch, so a high-resolution wheel gives fractions. With no
    // series the event is ignored, so a parent can scroll instead.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || m_content.Series().empty()) {
        event->ignore();
        return;
    }
    SetZoom(WheelZoomed(VisibleRange(), PlotArea(), event->position(), notches,
                        event->modifiers() & Qt::ControlModifier));
    UpdateHover(event->position());
    event->accept();
}

void TCorePlot::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const bool panModifier = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    m_dragStart = m_dragNow = event->position();
    // The right or middle button, or the left button with Shift or Ctrl, pans; the plain left
    // button starts a box.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && panModifier)) {
        m_drag = TDrag::Pan;
        // A pan keeps the range from the press and measures from the press point, so each move
        // recomputes from the start instead of adding up steps.
        m_panStart = VisibleRange();
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        m_drag = TDrag::Box;
    }
    event->accept();
}

void TCorePlot::mouseMoveEvent(QMouseEvent* event)
{
    m_dragNow = event->position();
    if (m_drag == TDrag::Pan) {
        SetZoom(Panned(m_panStart, PlotArea(), m_dragStart, m_dragNow));
        return;
    }
    if (m_drag == TDrag::Box) {
        // While a box is dragged the point readout is hidden, and update draws the growing box.
        m_hover.reset();
        update();
        return;
    }
    UpdateHover(event->position());
}

void TCorePlot::mouseReleaseEvent(QMouseEvent* event)
{
    const TDrag drag = m_drag;
    m_drag = TDrag::None;
    setCursor(Qt::CrossCursor);
    m_dragNow = event->position();
    // Only a box drag acts on release; a pan has already set its range while moving.
    if (drag != TDrag::Box)
        return;
    const QRectF box = DragBox();
    if (box.isEmpty()) {
        // A click in the data area: the nearest point of the selected core,
        // picked once the click cannot be a double click's first.
        const QRectF area = PlotArea();
        // Both the press and the release must lie in the plot area, and only points of the primary
        // core can be picked.
        if (area.contains(m_dragStart) && area.contains(event->position())) {
            m_pendingPick = Nearest(event->position(), true);
            if (m_pendingPick)
                m_pickTimer.start(QApplication::doubleClickInterval());
        }
        update();
        return;
    }
    const TPlotRange range = VisibleRange();
    const TPlotMapping mapping(range, PlotArea());
    TPlotRange zoomed =
        TPlotRange::Between(mapping.ToData(box.topLeft()), mapping.ToData(box.bottomRight()));
    // A flat box picks positions, a narrow one currents.
    if (box.height() < kThinBox) {
        // For example, a 200 by 3 pixel box zooms x only and a 3 by 200 box zooms y only; when
        // both sides are thin, the height test wins.
        zoomed.YMin = range.YMin;
        zoomed.YMax = range.YMax;
    } else if (box.width() < kThinBox) {
        zoomed.XMin = range.XMin;
        zoomed.XMax = range.XMax;
    }
    SetZoom(zoomed);
}

void TCorePlot::EmitPick()
{
    // exchange clears the pending pick before the signal is sent, so a second EmitPick sends
    // nothing.
    const std::optional<TNearest> picked = std::exchange(m_pendingPick, std::nullopt);
    if (picked)
        emit PointPicked(picked->Key, picked->Index);
}

// Qt sends press, release, double click, then release. Clearing m_drag makes that last release do
// nothing, and the first click's pending pick is dropped.
void TCorePlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click shows everything; its first click picks nothing.
    m_pickTimer.stop();
    m_pendingPick.reset();
    m_drag = TDrag::None;
    ResetZoom();
    event->accept();
}

void TCorePlot::keyPressEvent(QKeyEvent* event)
{
    const TPlotRange range = VisibleRange();
    // Keys zoom about the middle of the x range and pan along x only. For example, Right on a
    // range from 10 to 30 moves it by 2, to 12 to 32.
    const double centre = (range.XMin + range.XMax) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        SetZoom(range.ZoomedX(centre, kWheelZoom));
        break;
    case Qt::Key_Minus:
        SetZoom(range.ZoomedX(centre, 1 / kWheelZoom));
        break;
    case Qt::Key_Left:
        SetZoom(range.Moved(-kKeyPan * range.Width(), 0));
        break;
    case Qt::Key_Right:
        SetZoom(range.Moved(kKeyPan * range.Width(), 0));
        break;
    case Qt::Key_Home:
    case Qt::Key_Escape:
        ResetZoom();
        break;
    default:
        // Keys not handled here go to QWidget, which can pass them on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TCorePlot::leaveEvent(QEvent* event)
{
    m_hover.reset();
    m_hoverGap.reset();
    update();
    QWidget::leaveEvent(event);
}

// Returns the first gap whose pixel span holds x, with both ends included. The y position is not
// checked, so the full height over a gap counts.
std::optional<TPlotGap> TCorePlot::GapAt(QPointF pixel) const
{
    const TPlotMapping mapping(VisibleRange(), PlotArea());
    for (const TPlotGap& gap : Gaps()) {
        const auto [left, right] = GapPixels(gap, mapping);
        if (pixel.x() >= left && pixel.x() <= right)
            return gap;
    }
    return std::nullopt;
}

// Inside the plot area, a gap under the pointer takes priority over points; outside it, both are
// cleared. A repaint happens only when the gap or the hovered point's key or index changes, so
// moving over the same point does not repaint.
void TCorePlot::UpdateHover(QPointF pixel)
{
    std::optional<TNearest> nearest;
    std::optional<TPlotGap> gap;
    if (PlotArea().contains(pixel)) {
        // Over a gap the readout says what is missing there.
        gap = GapAt(pixel);
        if (!gap)
            nearest = Nearest(pixel, false);
    }
    const bool changed =
        nearest.has_value() != m_hover.has_value() || gap != m_hoverGap ||
        (nearest && (nearest->Key != m_hover->Key || nearest->Index != m_hover->Index));
    m_hover = nearest;
    m_hoverGap = gap;
    if (changed)
        update();
}

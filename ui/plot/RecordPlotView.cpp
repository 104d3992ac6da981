/*
 * Shows the borehole record's plot, with an optional zoom range that VisibleRange falls back from
 * to the content's full range; layout and pixel mapping are recomputed from that range and the
 * widget's rectangle on every call. A press stores the pointer and the range; moves past the drag
 * threshold pan from that stored range. A left release without a drag looks up the placed core
 * under the pointer and holds it for the double-click interval before emitting CorePicked, so a
 * double click can cancel the pick and reset the zoom instead. Painting draws the record, then the
 * hover readout on top.
 */
#include "ui/plot/RecordPlotView.h"

#include "model/ECMPoint.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// A press that moves less than this is a click, not a drag.
constexpr double kDragThreshold = 4;

// The core the record used at a depth (the one that won an overlap), or -1.
int PlacedCoreAtDepth(const TBoreholeRecord& record, double depth)
{
    // With no steps, or a step size of zero or less, no step can be found for a depth, so no core
    // is.
    if (record.StepCount() == 0 || record.Step <= 0)
        return -1;
    // Turned into an offset from the record's first step, so it indexes the per-step arrays once
    // it is checked against StepCount.
    const int64_t step = RecordStepOf(depth, record.Step) - record.FirstStep;
    // A step's entry can itself be negative where no placed core covers it, and callers treat any
    // negative value as none.
    if (step >= 0 && step < int64_t(record.StepCount()))
        return record.Core[size_t(step)];
    return -1;
}

} // namespace

// Mouse tracking delivers moves with no button held, which feeds the hover readout; the
// single-shot timer is what delays a click's pick.
TRecordPlotView::TRecordPlotView(QWidget* parent) : QWidget(parent), m_style(TPlotStyle::Default())
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pickTimer.setSingleShot(true);
    connect(&m_pickTimer, &QTimer::timeout, this, [this] {
        // Reading the pending pick also resets it to -1, so one click emits at most once.
        const int placed = std::exchange(m_pendingPick, -1);
        if (placed >= 0)
            emit CorePicked(placed);
    });
}

void TRecordPlotView::SetContent(const TRecordPlotContent& content, bool keepZoom)
{
    // The view's own unit overrides the one in the new content, so the unit survives a change of
    // record.
    m_content = content;
    m_content.Metric = m_metric;
    if (!keepZoom)
        m_zoom.reset();
    // A pick still waiting on the old content could name a core index that no longer matches, so
    // it is dropped with the hover.
    m_hover.reset();
    m_pickTimer.stop();
    m_pendingPick = -1;
    update();
    // Emitted even when the zoom is kept, since the full range of the new content may differ.
    emit VisibleRangeChanged();
}

void TRecordPlotView::SetMetric(bool metric)
{
    m_metric = metric;
    m_content.Metric = metric;
    update();
}

TPlotRange TRecordPlotView::VisibleRange() const
{
    if (m_zoom)
        return *m_zoom;
    // Without a full range, for example with no record, a default range is shown.
    return m_content.FullRange().value_or(TPlotRange());
}

void TRecordPlotView::SetZoom(std::optional<TPlotRange> zoom)
{
    // The zoom is limited before the comparison, so a request that limits to the current zoom
    // causes no repaint and no signal.
    if (zoom)
        zoom = zoom->Limited();
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    update();
    emit VisibleRangeChanged();
}

TPlotLayout TRecordPlotView::Layout() const
{
    return LayoutRecordPlot(m_content, VisibleRange(), QRectF(rect()), m_style);
}

QRectF TRecordPlotView::PlotArea() const
{
    return Layout().Area;
}

QPointF TRecordPlotView::ToWidget(QPointF data) const
{
    return TPlotMapping(VisibleRange(), PlotArea()).ToPixel(data);
}

int TRecordPlotView::CoreAt(QPointF pixel) const
{
    // Outside the data area or without a record no core is under the pointer.
    if (m_content.Record == nullptr || !PlotArea().contains(pixel))
        return -1;
    const QPointF data = TPlotMapping(VisibleRange(), PlotArea()).ToData(pixel);
    return PlacedCoreAtDepth(*m_content.Record, data.x());
}

QString TRecordPlotView::ReadoutText() const
{
    // The readout exists only while the pointer is over the widget and a record is loaded.
    if (!m_hover || m_content.Record == nullptr)
        return QString();
    const TBoreholeRecord& record = *m_content.Record;
    const QPointF data = TPlotMapping(VisibleRange(), PlotArea()).ToData(*m_hover);
    // The data keep depths in metres; in feet 2.5 m reads as 8.202 ft.
    const double depth = m_metric ? data.x() : data.x() * kFeetPerMetre;
    const QString unit = m_metric ? QStringLiteral("m") : QStringLiteral("ft");
    QString text = FormatFixed(depth, 3, m_style.DecimalSeparator) + u' ' + unit;
    const int64_t step = RecordStepOf(data.x(), record.Step) - record.FirstStep;
    // Beyond either end of the record, or at a step marked as a gap, there is no current to show.
    if (step < 0 || step >= int64_t(record.StepCount()) || record.IsGap(size_t(step)))
        return text + QStringLiteral(": no core");
    const int placed = record.Core[size_t(step)];
    text += QStringLiteral(", %1 \u00B5A")
                .arg(FormatFixed(record.Current[size_t(step)], 3, m_style.DecimalSeparator));
    // A step with a current but a negative core index gets no core name.
    if (placed >= 0)
        text += QStringLiteral(", core %1").arg(record.Placed[size_t(placed)].Entry.CoreName);
    return text;
}

QImage TRecordPlotView::Picture(QSize size, double pixelRatio) const
{
    // The image has size times pixelRatio physical pixels while the layout works in the logical
    // size: 800 x 300 at ratio 2 gives a 1600 x 600 image laid out as 800 x 300. No readout is
    // drawn into it.
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    TPlotStyle style = m_style;
    style.PixelRatio = pixelRatio;
    const TPlotRange range = VisibleRange();
    PaintRecordPlot(painter,
                    LayoutRecordPlot(m_content, range, QRectF(QPointF(), QSizeF(size)), style),
                    m_content, range, style);
    return image;
}

void TRecordPlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    TPlotStyle style = m_style;
    // The style is copied so the screen's pixel ratio applies to this paint only.
    style.PixelRatio = devicePixelRatioF();
    const TPlotRange range = VisibleRange();
    PaintRecordPlot(painter, LayoutRecordPlot(m_content, range, QRectF(rect()), style), m_content,
                    range, style);
    const QString text = ReadoutText();
    if (text.isEmpty())
        return;
    const QRectF area = PlotArea();
    painter.setFont(m_style.Font);
    const QFontMetricsF metrics(m_style.Font);
    // The box sits 4 px inside the data area's corner; its width is capped at the area's width
    // less 8, and longer text is elided.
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

void TRecordPlotView::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units, so 240 gives 2 notches and a touchpad's small deltas give
    // fractions; a purely horizontal scroll gives 0 and is ignored.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || m_content.Record == nullptr)
        return;
    SetZoom(WheelZoomed(VisibleRange(), PlotArea(), event->position(), notches,
                        event->modifiers() & Qt::ControlModifier));
    // The event is accepted only when a zoom was tried, otherwise it passes on to the parent.
    event->accept();
}

// Any button may start a drag; the range is stored so the pan is always measured from where the
// press began.
void TRecordPlotView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_dragged = false;
    m_pressAt = event->position();
    m_panStart = VisibleRange();
}

void TRecordPlotView::mouseMoveEvent(QMouseEvent* event)
{
    m_hover = event->position();
    if (m_pressed) {
        const QPointF moved = event->position() - m_pressAt;
        // Once past the threshold the press stays a drag even if the pointer comes back near its
        // start, so its release picks nothing.
        if (m_dragged || std::hypot(moved.x(), moved.y()) >= kDragThreshold) {
            m_dragged = true;
            SetZoom(Panned(m_panStart, PlotArea(), m_pressAt, event->position()));
        }
    }
    // Repainted on every move, drag or not, to refresh the readout.
    update();
}

void TRecordPlotView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // Only a left click with no drag picks.
    if (m_dragged || event->button() != Qt::LeftButton)
        return;
    const int placed = CoreAt(event->position());
    if (placed < 0)
        return;
    // Starting the timer again replaces any pick still waiting.
    m_pendingPick = placed;
    m_pickTimer.start(QApplication::doubleClickInterval());
}

void TRecordPlotView::mouseDoubleClickEvent(QMouseEvent*)
{
    m_pickTimer.stop();
    m_pendingPick = -1;
    // A double click arrives in place of the second press, so clearing this makes the release
    // after it return early and start no second pick.
    m_pressed = false;
    ResetZoom();
}

void TRecordPlotView::leaveEvent(QEvent*)
{
    // Clearing the hover hides the readout until the pointer returns.
    m_hover.reset();
    update();
}

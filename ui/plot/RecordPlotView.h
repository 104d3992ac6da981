#pragma once

#include "plot/PlotPainter.h"
#include "plot/RecordPlot.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <optional>

// The borehole record's plot: the wheel zooms the depth around the pointer
// (with Ctrl the current), a drag pans, a double click shows everything again;
// the pointer reads out the depth, the current and the core there, and a
// click on a core (once it is sure not to be a double click's first) picks it.
class TRecordPlotView : public QWidget
{
    Q_OBJECT

public:
    explicit TRecordPlotView(QWidget* parent = nullptr);

    // What to show; the record and peaks must outlive the plot or be replaced
    // first. A new record keeps the zoom unless keepZoom is false.
    void SetContent(const TRecordPlotContent& content, bool keepZoom);
    const TRecordPlotContent& Content() const { return m_content; }
    // Depths on the axis and in the readout in metres, else in feet.
    void SetMetric(bool metric);

    TPlotRange VisibleRange() const;
    bool IsZoomed() const { return m_zoom.has_value(); }
    void SetZoom(std::optional<TPlotRange> zoom);
    void ResetZoom() { SetZoom(std::nullopt); }

    QRectF PlotArea() const;
    QPointF ToWidget(QPointF data) const;
    // Depth, current and core under the pointer, or empty.
    QString ReadoutText() const;
    // The placed core under a point of the widget, or -1.
    int CoreAt(QPointF pixel) const;
    QImage Picture(QSize size, double pixelRatio) const;

    QSize sizeHint() const override { return {800, 300}; }
    QSize minimumSizeHint() const override { return {160, 60}; }

signals:
    // A click picked placed core `placed`.
    void CorePicked(int placed);
    void VisibleRangeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TPlotLayout Layout() const;

    TRecordPlotContent m_content;
    TPlotStyle m_style;
    bool m_metric = true;
    std::optional<TPlotRange> m_zoom;
    std::optional<QPointF> m_hover;
    bool m_pressed = false;
    bool m_dragged = false;
    QPointF m_pressAt;
    TPlotRange m_panStart;
    QTimer m_pickTimer;
    int m_pendingPick = -1;
};

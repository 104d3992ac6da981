#pragma once

#include "plot/PlotContent.h"
#include "plot/PlotGaps.h"
#include "plot/PlotPainter.h"
#include "plot/PlotRange.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

// The conductivity profile of the selected core, with ticked cores drawn over
// it. It draws the collection's own points whenever it paints and keeps no
// copy of them. The wheel zooms the position around the pointer (with Ctrl
// the current), a left drag zooms into its box, a right or middle drag (or a
// left drag with Shift or Ctrl) pans, a double click shows everything again;
// the pointer reads out the nearest point, or the missing readings of the
// selected core under it, and a click inside the data area picks the nearest
// point of the selected core (once it is sure not to be a double click's first).
class TCorePlot : public QWidget
{
    Q_OBJECT

public:
    explicit TCorePlot(QWidget* parent = nullptr);

    // The collection the keys name; it must outlive the plot or be taken
    // away first.
    void SetData(const TECMData* data);
    // A new core is shown whole; overlays and units keep the zoom.
    void SetPrimary(std::optional<int32_t> key);
    void SetOverlays(std::vector<int32_t> keys);
    void SetMetric(bool metric);
    const TPlotContent& Content() const { return m_content; }

    // The part of the data shown: the zoomed range, or all data.
    TPlotRange VisibleRange() const;
    bool IsZoomed() const { return m_zoom.has_value(); }
    void ResetZoom();
    // Rings one point of the selected core, such as the line picked in the points list.
    void SetMarkedPoint(std::optional<int> index);
    std::optional<int> MarkedPoint() const { return m_marked; }

    // The data area, in the widget's coordinates.
    QRectF PlotArea() const;
    QPointF ToWidget(QPointF data) const;
    // Position and current of the point nearest the pointer, the missing
    // readings under it, or empty.
    QString ReadoutText() const;
    // The selected core's missing readings, as marked in the plot.
    const std::vector<TPlotGap>& Gaps() const;
    // The plot as shown, at another size.
    QImage Picture(QSize size, double pixelRatio) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click picked point `index` (in point order) of the selected core.
    void PointPicked(int32_t key, int index);
    void VisibleRangeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TNearest
    {
        int32_t Key = 0;
        int Index = 0;
        QPointF Data;
        QColor Colour;
        QString Name;
    };
    enum class TDrag
    {
        None,
        Box,
        Pan
    };
    struct TPictureKey
    {
        TPlotContent Content;
        uint64_t Generation = 0;
        TPlotRange Range;
        QSize Size;
        double Ratio = 0;
        bool operator==(const TPictureKey&) const = default;
    };

    // What the plot derives from its content, computed again only when the
    // content or the collection changes.
    struct TDerived
    {
        TPlotContent Content;
        uint64_t Generation = 0;
        std::optional<TPlotRange> FullRange;
        TPlotMarks Marks;
    };
    const TDerived& Derived() const;
    uint64_t Generation() const;
    std::optional<TPlotGap> GapAt(QPointF pixel) const;
    void EmitPick();

    TPlotLayout Layout() const;
    std::optional<TNearest> Nearest(QPointF pixel, bool primaryOnly) const;
    void SetZoom(std::optional<TPlotRange> zoom);
    void ContentChanged();
    void UpdateHover(QPointF pixel);
    QRectF DragBox() const;

    TPlotContent m_content;
    TPlotStyle m_style;
    std::optional<TPlotRange> m_zoom;
    std::optional<int> m_marked;

    QPixmap m_picture;
    std::optional<TPictureKey> m_pictureKey;

    TDrag m_drag = TDrag::None;
    QPointF m_dragStart;
    QPointF m_dragNow;
    TPlotRange m_panStart;
    std::optional<TNearest> m_hover;
    std::optional<TPlotGap> m_hoverGap;

    mutable std::optional<TDerived> m_derived;
    // A click waits out the double-click interval before it picks.
    QTimer m_pickTimer;
    std::optional<TNearest> m_pendingPick;
};

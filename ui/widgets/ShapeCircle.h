#pragma once

#include <QColor>
#include <QWidget>

// A filled circle centred in its cell, used as a step indicator. A mark
// inside it tells passed from failed without relying on the colour.
class TShapeCircle : public QWidget
{
    Q_OBJECT

public:
    enum class TMark
    {
        None,
        Passed, // a tick
        Failed  // a cross
    };

    explicit TShapeCircle(QWidget* parent = nullptr);

    void SetColour(const QColor& colour);
    QColor Colour() const { return m_colour; }
    // Also the indicator's tool tip and accessible name: "Passed", "Failed".
    void SetMark(TMark mark);
    TMark Mark() const { return m_mark; }

    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour{Qt::red};
    TMark m_mark = TMark::None;
};

#pragma once

#include <QColor>
#include <QWidget>

// A filled circle centred in its cell, used as a step indicator.
class TShapeCircle : public QWidget
{
    Q_OBJECT

public:
    explicit TShapeCircle(QWidget* parent = nullptr);

    void SetColour(const QColor& colour);
    QColor Colour() const { return m_colour; }

    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour{Qt::red};
};

#pragma once

#include <QDialog>
#include <QSize>

class QSpinBox;

// Asks for the width and height, in pixels, to save a plot at.
class TPlotSizeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TPlotSizeDialog(QSize initial, QWidget* parent = nullptr);

    QSize ChosenSize() const;

    static constexpr int MinimumSide = 100;
    static constexpr int MaximumSide = 10000;

private:
    QSpinBox* EditPlotWidth = nullptr;
    QSpinBox* EditPlotHeight = nullptr;
};

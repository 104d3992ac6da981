#pragma once

#include <QLabel>

// A one-line label that shrinks its font, down to a floor, when its text does
// not fit its width, and elides the middle of what still does not fit; the
// whole text is then in its tool tip.
class TFitLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TFitLabel(const QString& text, QWidget* parent = nullptr);

    // The font the text is drawn with at the label's current width.
    QFont FittedFont() const;
    bool Elided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

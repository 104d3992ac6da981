#pragma once

#include <QWidget>

class QToolButton;

// A pair of up and down arrows with a position of their own. A step that would
// leave the range does not happen and emits nothing.
class TUpDown : public QWidget
{
    Q_OBJECT

public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Position() const { return m_position; }
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);

    // Presses an arrow as the user would.
    void Step(bool up);

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Clicked(bool up);

private:
    QToolButton* m_up;
    QToolButton* m_down;
    int m_minimum = -100;
    int m_maximum = 100;
    int m_position = 0;
};

#pragma once

#include <QColor>
#include <QMetaObject>

class QTimer;
class TShapeCircle;

// Animates one indicator at a time from a timer: a colour ramp while Step is
// 1 to 8, a two-colour blink while it is 0 or below.
class TBlinkShape
{
public:
    static const QColor IdleColour;
    static const QColor PassedColour;
    static const QColor FailedColour;

    explicit TBlinkShape(QTimer* timer);
    ~TBlinkShape();
    TBlinkShape(const TBlinkShape&) = delete;
    TBlinkShape& operator=(const TBlinkShape&) = delete;

    void vSetShape(TShapeCircle* shape);
    void vFinish(bool passed);
    void vOnTimer();

    void vSetStep(int step) { m_step = step; }
    int iStep() const { return m_step; }
    bool bToggle() const { return m_toggle; }
    TShapeCircle* Shape() const { return m_shape; }

    static QColor iRampColour(int step);
    static QColor iToggleColour(bool toggle);

private:
    TShapeCircle* m_shape = nullptr;
    QTimer* m_timer = nullptr;
    bool m_toggle = true;
    int m_step = 1;
    QMetaObject::Connection m_tick;
};

// Paints an indicator in the idle colour.
void ResetShape(TShapeCircle* shape);

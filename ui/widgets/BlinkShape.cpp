/*
 * Paints one TShapeCircle from a timer that ticks every 250 ms: with a step of 1 to 8, each tick
 * paints the next ramp colour; with a step of 0 or below, it alternates two colours. vFinish
 * paints the passed or failed colour and mark and lets the shape go, so ticks do nothing until
 * vSetShape names another.
 */
#include "ui/widgets/BlinkShape.h"

#include "ui/widgets/ShapeCircle.h"

#include <QTimer>
#include <array>

const QColor TBlinkShape::IdleColour{0x7D, 0x8B, 0x98};
const QColor TBlinkShape::PassedColour{0x84, 0x8B, 0x27};
const QColor TBlinkShape::FailedColour{0x8B, 0x3B, 0x27};

TBlinkShape::TBlinkShape(QTimer* timer) : m_timer(timer)
{
    // Replaces whatever the timer was bound to before.
    QObject::disconnect(m_timer, &QTimer::timeout, nullptr, nullptr);
    // The connection is kept so that the destructor removes only this binding.
    m_tick = QObject::connect(m_timer, &QTimer::timeout, [this] { vOnTimer(); });
    m_timer->setInterval(250);
    m_timer->start();
}

TBlinkShape::~TBlinkShape()
{
    // Unbinds first, so that no later tick calls into the destroyed object.
    QObject::disconnect(m_tick);
    m_timer->stop();
    m_timer = nullptr;
    m_shape = nullptr;
}

void TBlinkShape::vSetShape(TShapeCircle* shape)
{
    m_shape = shape;
}

void TBlinkShape::vFinish(bool passed)
{
    if (m_shape == nullptr)
        return;
    m_shape->SetColour(passed ? PassedColour : FailedColour);
    m_shape->SetMark(passed ? TShapeCircle::TMark::Passed : TShapeCircle::TMark::Failed);
    m_shape = nullptr;
}

void TBlinkShape::vOnTimer()
{
    if (m_shape == nullptr)
        return;
    // The step advances and wraps from 8 back to 1; e.g. step 8 paints the last ramp entry and
    // then becomes 1.
    if (m_step >= 1) {
        m_shape->SetColour(iRampColour(m_step));
        m_step = m_step == 8 ? 1 : m_step + 1;
    } else {
        m_shape->SetColour(iToggleColour(m_toggle));
        m_toggle = !m_toggle;
    }
}

QColor TBlinkShape::iRampColour(int step)
{
    static const std::array<QRgb, 8> ramp{0xFFFFE5, 0xFFF7BC, 0xFEE391, 0xFEC44F,
                                          0xFE9921, 0xEC7010, 0xCC3E02, 0x8C2504};
    // Steps outside 2 to 8 read the first entry, as step 1 does.
    if (step < 2 || step > 8)
        step = 1;
    return QColor(ramp[static_cast<size_t>(step - 1)]);
}

QColor TBlinkShape::iToggleColour(bool toggle)
{
    return toggle ? QColor(0x8C, 0x25, 0x04) : QColor(Qt::white);
}

void ResetShape(TShapeCircle* shape)
{
    shape->SetColour(TBlinkShape::IdleColour);
    shape->SetMark(TShapeCircle::TMark::None);
}

/*
 * Builds two arrow buttons stacked with no margins or spacing, each of which calls Step when
 * clicked. Step moves the position by one within the range and emits Clicked only when it moved.
 */
#include "ui/widgets/UpDown.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    // Holding an arrow repeats clicked, and each repeat is one Step.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Two arrows share the height of one text line.
    button->setMinimumSize(8, 8);
    return button;
}

} // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), m_up(MakeArrow(this, Qt::UpArrow, QStringLiteral("UpArrow"))),
      m_down(MakeArrow(this, Qt::DownArrow, QStringLiteral("DownArrow")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(true); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(false); });
}

void TUpDown::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum collapses the range: SetRange(5, 2) gives 5 to 5, and the
    // position is clamped to 5.
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

void TUpDown::SetPosition(int position)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
}

void TUpDown::Step(bool up)
{
    const int next = up ? m_position + 1 : m_position - 1;
    // At position 100 with maximum 100, up gives 101, so nothing changes and no signal is sent.
    if (next < m_minimum || next > m_maximum)
        return;
    m_position = next;
    // The position has already moved when Clicked is emitted, so handlers read the new Position.
    emit Clicked(up);
}

QSize TUpDown::sizeHint() const
{
    return {30, 21};
}

QSize TUpDown::minimumSizeHint() const
{
    return {16, 16};
}

#include "IntervalMeter.h"

#include <QPainter>

#include <algorithm>

IntervalMeter::IntervalMeter(std::function<int()> ticks, std::function<int()> steps,
                             QWidget* parent)
    : QWidget(parent), m_ticks(std::move(ticks)), m_steps(std::move(steps))
{
    setObjectName(QStringLiteral("StatusBar1Panel1"));
    setAccessibleName(QStringLiteral("Time to next sample"));
    setFixedWidth(98);
    // The meter paints its whole face itself, so a tick redraws the meter alone and not the
    // status bar behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int IntervalMeter::BarRight(const QRect& panel, int tickCount, int steps)
{
    // An interval below one tick has no steps to show: the bar stays empty.
    if (steps <= 0)
        return panel.left() + 2;
    const long long right =
        panel.left() + static_cast<long long>(tickCount) * (panel.width() - 2) / steps;
    return static_cast<int>(std::min<long long>(right, panel.right()));
}

void IntervalMeter::Refresh()
{
    const int right = BarRight(rect(), m_ticks(), m_steps());
    if (right == m_paintedRight || !isVisible())
        return;
    // Between two ticks the bar only grows or starts over: just the strip between its old and
    // new ends changes. It is drawn at once rather than on a later turn of the event loop, which
    // would wake the loop once more at every tick.
    const int from = m_paintedRight < 0 ? 0 : std::min(right, m_paintedRight);
    repaint(QRect(from, 0, std::max(right, m_paintedRight) - from + 1, height()));
}

void IntervalMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect R = rect();
    const QColor C = palette().color(QPalette::Window);
    const int right = BarRight(R, m_ticks(), m_steps());
    m_paintedRight = right;
    p.fillRect(R, C);
    if (right <= R.left() + 2)
        return;
    // Rectangles exclude their right and bottom edges, as the design's drawing calls do.
    const int top = R.top();
    const int bottom = R.top() + R.height();
    p.fillRect(QRect(R.left() + 2, top + 2, right - (R.left() + 2), bottom - 2 - (top + 2)),
               Qt::blue);
    for (int x = R.left() + 2 + 8; x < right; x += 10)
        p.fillRect(QRect(x, top + 1, 2, bottom - 1 - (top + 1)), C);
}

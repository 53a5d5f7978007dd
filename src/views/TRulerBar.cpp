/*
 * Draws a base line with ticks spread evenly over the slider's range, leaving a few pixels free at
 * each end.
 */
#include "TRulerBar.h"

#include <QPainter>

TRulerBar::TRulerBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setEnabled(false);
    setTickPosition(QSlider::TicksAbove);
    setFocusPolicy(Qt::NoFocus);
}

void TRulerBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The widget is disabled, so its current colours would be the greyed ones; the active group
    // keeps the ruler in normal ink.
    const QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    const int left = 4;
    const int right = width() - 5;
    const int baseline = height() - 3;
    p.setPen(ink);
    p.drawLine(left, baseline, right, baseline);
    const int span = maximum() - minimum();
    const int interval = tickInterval() > 0 ? tickInterval() : 1;
    if (span <= 0)
        return;
    // Ticks closer than two pixels would only blacken the line: thin them out.
    int step = interval;
    while (static_cast<double>(step) * (right - left) / span < 2.0)
        step += interval;
    for (int v = minimum(); v <= maximum(); v += step) {
        // Multiplied in 64 bits because offset times pixel width could overflow an int for large
        // ranges.
        const int x =
            left + static_cast<int>(static_cast<long long>(v - minimum()) * (right - left) / span);
        p.drawLine(x, baseline - 5, x, baseline);
    }
}

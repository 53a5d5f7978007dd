#pragma once

#include <QWidget>

#include <functional>

// Panel 1 of the status bar: how much of the sampling interval has passed, as a blue bar cut
// into 8-pixel segments that grows at every half-second tick.
class IntervalMeter : public QWidget
{
    Q_OBJECT
public:
    // ticks: TickCount; steps: the sampling interval / the tick interval (K).
    IntervalMeter(std::function<int()> ticks, std::function<int()> steps,
                  QWidget* parent = nullptr);

    // Right edge of the blue bar for a panel rectangle; equals the left edge + 2 (empty) when
    // the interval is shorter than one tick.
    static int BarRight(const QRect& panel, int tickCount, int steps);

    // Repaints the meter when its bar has moved since it was last drawn; a repaint costs a trip
    // to the display server, so an unchanged bar is left alone.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<int()> m_ticks;
    std::function<int()> m_steps;
    int m_paintedRight = -1;
};

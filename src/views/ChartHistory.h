#pragma once

#include <QColor>

#include <vector>

// The points of one strip chart, kept apart from the chart that draws them: every client's
// history grows at every sampling pass, while only the charts in view exist as widgets. One
// point per column, in a few bytes, and a bounded number of columns, so thousands of clients
// fed for weeks keep a small, fixed size.
class ChartHistory
{
public:
    struct Point
    {
        QRgb color = 0;
        int value = 0;
        bool present = false; // a step without a point leaves its column empty
    };

    static constexpr int MaxColumns = 2048;

    // Values run from 0 (bottom) to Scale (top).
    int Scale = 1000;
    // Whether the chart has had its first point (which is drawn in the background colour).
    bool Started = false;

    // Queues the point for the next column; a later one before the step replaces it.
    void DataPoint(const QColor& color, int value) { m_pending = {color.rgb(), value, true}; }
    // Moves one step on, taking the queued point as the new column.
    void Step();

    // The columns kept, At(0) the oldest and At(Count() - 1) the newest.
    int Count() const { return static_cast<int>(m_columns.size()); }
    const Point& At(int i) const { return m_columns[(m_oldest + size_t(i)) % m_columns.size()]; }
    int Steps() const { return m_steps; }

private:
    Point m_pending;
    // A ring once full; empty, it costs nothing, which matters with thousands of clients.
    std::vector<Point> m_columns;
    size_t m_oldest = 0;
    int m_steps = 0; // steps taken in all; scrolls the grid
};

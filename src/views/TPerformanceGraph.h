#pragma once

#include <QColor>
#include <QWidget>

#include <deque>
#include <vector>

enum TPerformanceGraphKind
{
    pgBar,
    pgLine
};

// A strip chart: every Update() moves it one column on and draws the points queued by DataPoint
// since the last step. Values run from 0 (bottom) to Scale (top). The history is bounded, so a
// chart fed for weeks keeps a fixed size.
class TPerformanceGraph : public QWidget
{
    Q_OBJECT
public:
    explicit TPerformanceGraph(QWidget* parent = nullptr);

    TPerformanceGraphKind Kind = pgBar;
    int Scale = 1000;
    QColor BackColor = Qt::black;
    QColor ForeColor = Qt::green; // grid lines
    int GridSize = 15;
    bool Gridlines = true;
    int StepSize = 3;
    int PenWidth = 2;

    // Queues a point of the given colour and value for the next column.
    void DataPoint(const QColor& color, int value);
    // Moves the chart one step on and draws the queued points.
    void Update();

    struct Point
    {
        QColor color;
        int value;
    };
    using Column = std::vector<Point>;
    const std::deque<Column>& History() const { return m_columns; }
    int Steps() const { return m_steps; }

    static constexpr int MaxColumns = 2048;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double YOf(int value) const;

    Column m_pending;
    std::deque<Column> m_columns; // oldest first
    int m_steps = 0;              // steps taken in all; scrolls the grid
};

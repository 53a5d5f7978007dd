#pragma once

#include "ChartHistory.h"

#include <QColor>
#include <QWidget>

enum TPerformanceGraphKind
{
    pgBar,
    pgLine
};

// A strip chart: every Update() moves it one column on and draws the point queued by DataPoint
// since the last step. Its points live in a ChartHistory, its own or one given to it, which
// outlives the chart: a chart made again later draws the same history.
class TPerformanceGraph : public QWidget
{
    Q_OBJECT
public:
    explicit TPerformanceGraph(QWidget* parent = nullptr, ChartHistory* history = nullptr);

    TPerformanceGraphKind Kind = pgBar;
    QColor BackColor = Qt::black;
    QColor ForeColor = Qt::green; // grid lines
    int GridSize = 15;
    bool Gridlines = true;
    int StepSize = 3;
    int PenWidth = 2;

    // Values run from 0 (bottom) to Scale (top).
    int Scale() const { return m_history->Scale; }
    // Queues a point of the given colour and value for the next column.
    void DataPoint(const QColor& color, int value) { m_history->DataPoint(color, value); }
    // Moves the chart one step on and draws the queued point.
    void Update();

    const ChartHistory& History() const { return *m_history; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double YOf(int value) const;

    ChartHistory m_own;
    ChartHistory* m_history;
};

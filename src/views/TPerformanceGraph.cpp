/*
 * Paints the history as bars or lines, newest column at the right edge, over an optional grid.
 * Update advances the shared history and only then asks for a repaint; painting reads the history
 * and never changes it, so extra repaints do not move the chart.
 */
#include "TPerformanceGraph.h"

#include <QPainter>

TPerformanceGraph::TPerformanceGraph(QWidget* parent, ChartHistory* history)
    : QWidget(parent), m_history(history ? history : &m_own)
{
    // paintEvent fills the whole widget first, so Qt need not erase it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPerformanceGraph::Update()
{
    m_history->Step();
    update();
}

// Widget y grows downwards: at height 101 and Scale 50, the value 25 lands at 100 - 25 * 100 / 50
// = 50. A scale of 0 or less is replaced by 1 to avoid dividing by it.
double TPerformanceGraph::YOf(int value) const
{
    const int h = height() - 1;
    return h - static_cast<double>(value) * h / (Scale() > 0 ? Scale() : 1);
}

void TPerformanceGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), BackColor);
    const int w = width();
    const int h = height();
    if (Gridlines && GridSize > 0) {
        p.setPen(ForeColor);
        const int shift = (m_history->Steps() * StepSize) % GridSize;
        for (int x = w - 1 - (GridSize - shift) % GridSize; x >= 0; x -= GridSize)
            p.drawLine(x, 0, x, h);
        for (int y = h - 1; y >= 0; y -= GridSize)
            p.drawLine(0, y, w, y);
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Newest column at the right edge; only the columns that fit are drawn.
    const ChartHistory& columns = *m_history;
    const int count = columns.Count();
    const int visible = std::min<int>(count, w / std::max(1, StepSize) + 2);
    for (int i = count - visible; i < count; ++i) {
        const ChartHistory::Point& point = columns.At(i);
        if (!point.present)
            continue;
        const double x = w - 1 - (count - 1 - i) * StepSize;
        const double y = YOf(point.value);
        const QColor color = QColor::fromRgb(point.color);
        if (Kind == pgBar) {
            // Each bar ends at x and touches its neighbour; value 0 still shows one pixel.
            p.fillRect(QRectF(x - StepSize + 1, y, StepSize, h - y), color);
            continue;
        }
        // A line from the previous column's point of the same colour, or from 0.
        const ChartHistory::Point* before = i > 0 ? &columns.At(i - 1) : nullptr;
        const double previousY =
            before && before->present && before->color == point.color ? YOf(before->value) : YOf(0);
        p.setPen(QPen(color, PenWidth));
        p.drawLine(QPointF(x - StepSize, previousY), QPointF(x, y));
    }
}

#include "TPerformanceGraph.h"

#include <QPainter>

TPerformanceGraph::TPerformanceGraph(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPerformanceGraph::DataPoint(const QColor& color, int value)
{
    m_pending.push_back({color, value});
}

void TPerformanceGraph::Update()
{
    m_columns.push_back(std::move(m_pending));
    m_pending.clear();
    while (static_cast<int>(m_columns.size()) > MaxColumns)
        m_columns.pop_front();
    ++m_steps;
    update();
}

double TPerformanceGraph::YOf(int value) const
{
    const int h = height() - 1;
    return h - static_cast<double>(value) * h / (Scale > 0 ? Scale : 1);
}

void TPerformanceGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), BackColor);
    const int w = width();
    const int h = height();
    if (Gridlines && GridSize > 0) {
        p.setPen(ForeColor);
        const int shift = (m_steps * StepSize) % GridSize;
        for (int x = w - 1 - (GridSize - shift) % GridSize; x >= 0; x -= GridSize)
            p.drawLine(x, 0, x, h);
        for (int y = h - 1; y >= 0; y -= GridSize)
            p.drawLine(0, y, w, y);
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Newest column at the right edge; only the columns that fit are drawn.
    const int visible =
        std::min<int>(static_cast<int>(m_columns.size()), w / std::max(1, StepSize) + 2);
    const int first = static_cast<int>(m_columns.size()) - visible;
    for (int i = first; i < static_cast<int>(m_columns.size()); ++i) {
        const double x = w - 1 - (static_cast<int>(m_columns.size()) - 1 - i) * StepSize;
        for (const Point& point : m_columns[i]) {
            const double y = YOf(point.value);
            if (Kind == pgBar) {
                p.fillRect(QRectF(x - StepSize + 1, y, StepSize, h - y), point.color);
                continue;
            }
            // A line from the previous column's point of the same colour, or from 0.
            double previousY = YOf(0);
            if (i > 0) {
                for (const Point& before : m_columns[i - 1]) {
                    if (before.color == point.color) {
                        previousY = YOf(before.value);
                        break;
                    }
                }
            }
            p.setPen(QPen(point.color, PenWidth));
            p.drawLine(QPointF(x - StepSize, previousY), QPointF(x, y));
        }
    }
}

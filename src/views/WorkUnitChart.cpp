/*
 * Draws a bar for each day, stacked by client with failed units on top, and explains the day under
 * the mouse in a hint. SetDays() replaces the data and asks for a repaint. Painting and the hint
 * both start from PlotArea() and divide its width evenly among the days, so the two must stay in
 * step for the hint to name the right bar.
 */
#include "WorkUnitChart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

WorkUnitChart::WorkUnitChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"WorkUnitChart"_s);
    setAccessibleName(u"Finished work units per day"_s);
    setMinimumHeight(3 * fontMetrics().height() + 12);
}

void WorkUnitChart::SetDays(std::vector<Day> days)
{
    m_days = std::move(days);
    // Failed units are not in this sum, although they add to the height of the bars.
    int total = 0;
    for (const Day& day : m_days)
        total += day.total;
    setAccessibleDescription(u"%1 work units in %2 days"_s.arg(total).arg(m_days.size()));
    update();
}

// Leaves room on the left for a number of five digits and below for one line of dates.
QRect WorkUnitChart::PlotArea() const
{
    const int labelWidth = fontMetrics().horizontalAdvance(u"00000"_s) + 6;
    const int labelHeight = fontMetrics().height() + 4;
    return rect().adjusted(labelWidth, 6, -6, -labelHeight);
}

// Failed units count because they are stacked on the others: 8 finished and 2 failed need a height
// of 10. Starting at 1 keeps the scale in paintEvent() from dividing by zero.
int WorkUnitChart::Largest() const
{
    int largest = 1;
    for (const Day& day : m_days)
        largest = std::max(largest, day.total + day.failed);
    return largest;
}

// Returns -1 outside the plot or without days. The day's whole column counts, gaps and empty space
// above the bar included.
int WorkUnitChart::DayAt(const QPoint& point) const
{
    const QRect plot = PlotArea();
    if (m_days.empty() || !plot.contains(point))
        return -1;
    // With 14 days on 700 pixels, a point 120 from the left gives 120 * 14 / 700 = 2, the third
    // day. The product is formed in 64 bits so that it cannot overflow.
    const int day = int(qint64(point.x() - plot.left()) * qint64(m_days.size()) / plot.width());
    return std::clamp(day, 0, int(m_days.size()) - 1);
}

QString WorkUnitChart::DayText(const Day& day)
{
    QString text = u"%1: %2 work units"_s.arg(day.date.toString(Qt::ISODate)).arg(day.total);
    if (day.failed > 0)
        text += u", %1 failed"_s.arg(day.failed);
    constexpr size_t Shown = 10;
    for (size_t i = 0; i < std::min(Shown, day.parts.size()); ++i)
        text += u"\n%1: %2"_s.arg(day.parts[i].client).arg(day.parts[i].count);
    // With 13 clients, ten are listed and the last line says 3 more.
    if (day.parts.size() > Shown)
        text += u"\n%1 more clients"_s.arg(day.parts.size() - Shown);
    return text;
}

bool WorkUnitChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int day = DayAt(help->pos());
        // Hiding matters when the mouse has left the bars, as the hint of the last day could
        // otherwise stay.
        if (day >= 0)
            QToolTip::showText(help->globalPos(), DayText(m_days[size_t(day)]), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void WorkUnitChart::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    const QRect plot = PlotArea();
    const QColor text = palette().color(QPalette::WindowText);
    p.setPen(text);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    const int largest = Largest();
    p.drawText(QRect(0, plot.top() - 2, plot.left() - 4, fontMetrics().height()), Qt::AlignRight,
               QString::number(largest));
    p.drawText(
        QRect(0, plot.bottom() - fontMetrics().height(), plot.left() - 4, fontMetrics().height()),
        Qt::AlignRight, u"0"_s);
    // The axis and its numbers are drawn even without data; the step below divides by the number
    // of days.
    if (m_days.empty())
        return;
    // Kept as a fraction so that rounding does not add up over the days. 700 pixels for 30 days
    // give a step of 23.33, bars 18 wide and the first two at 2 and 26 from the left. Very many
    // days still get bars one pixel wide.
    const double step = double(plot.width()) / double(m_days.size());
    const int barWidth = std::max(1, int(step * 0.8));
    const double scale = double(plot.height()) / largest;
    for (size_t i = 0; i < m_days.size(); ++i) {
        const Day& day = m_days[i];
        const int x = plot.left() + int(double(i) * step + (step - barWidth) / 2);
        // y grows downwards, so each part is drawn above top and then lowers its value; after the
        // loop top is where the failed units begin.
        double top = plot.bottom();
        for (const Part& part : day.parts) {
            const double height = part.count * scale;
            p.fillRect(QRectF(x, top - height, barWidth, height), part.color);
            top -= height;
        }
        if (day.failed > 0) {
            const QRectF failed(x, top - day.failed * scale, barWidth, day.failed * scale);
            // A translucent tint first, then the hatching over it, which sets failed units apart
            // from a client whose colour is red.
            p.fillRect(failed, QColor(190, 20, 20, 70));
            p.fillRect(failed, QBrush(QColor(190, 20, 20), Qt::BDiagPattern));
        }
        // Every seventh day, and the last, named below its bar.
        if ((m_days.size() - 1 - i) % 7 == 0) {
            // Counted back from the end: with 30 days, the labels fall on indexes 29, 22, 15, 8
            // and 1.
            const QString label = day.date.toString(u"d MMM"_s);
            const int w = fontMetrics().horizontalAdvance(label);
            // Under its bar, but never past the edge.
            const int left = std::clamp(x + barWidth / 2 - w / 2, 0, width() - w - 1);
            p.drawText(QRect(left, plot.bottom() + 2, w, fontMetrics().height()), Qt::AlignLeft,
                       label);
        }
    }
}

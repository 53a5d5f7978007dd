#pragma once

#include <QColor>
#include <QDate>
#include <QWidget>

#include <vector>

// Finished work units per day as bars, each stacked from its clients' parts in their colours,
// and above them, hatched in red, the BOINC tasks that failed that day.
class WorkUnitChart : public QWidget
{
    Q_OBJECT
public:
    struct Part
    {
        QString client;
        QColor color;
        int count = 0;
    };
    struct Day
    {
        QDate date;
        std::vector<Part> parts; // largest first
        int total = 0;           // finished
        int failed = 0;          // ended in error, or aborted
    };

    explicit WorkUnitChart(QWidget* parent = nullptr);
    void SetDays(std::vector<Day> days);
    const std::vector<Day>& Days() const { return m_days; }
    // The day under a point of the widget, or -1.
    int DayAt(const QPoint& point) const;
    // What the hint says about a day: its date, its total and its largest parts.
    static QString DayText(const Day& day);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect PlotArea() const;
    int Largest() const;

    std::vector<Day> m_days;
};

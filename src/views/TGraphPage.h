#pragma once

#include "PageFigures.h"

#include <QWidget>

class QLabel;

// The "Graph" page: a strip chart per client (the first nine) of its share of the total work,
// one point per sampling pass.
class TGraphPage : public QWidget
{
    Q_OBJECT
public:
    explicit TGraphPage(QWidget* parent = nullptr);

    static constexpr int MaxCharts = 9;
    QLabel* NoGraphLabel;

    // Lays out the charts and, when addPoints, adds one point to each from the records.
    void Refresh(const PageFigures& figures, double total, bool addPoints);

signals:
    // Entering or resizing the page: layout only.
    void layoutRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

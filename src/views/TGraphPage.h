#pragma once

#include "PageFigures.h"

#include <QWidget>

class QLabel;
class QScrollArea;

// The "Graph" page: a strip chart per client of its share of the total work, one point per
// sampling pass. Few clients share one row of charts across the page; more than fit at a
// readable width wrap onto further rows, and the page scrolls.
class TGraphPage : public QWidget
{
    Q_OBJECT
public:
    explicit TGraphPage(QWidget* parent = nullptr);

    // A chart's box is never narrower than this step less the gap between boxes, nor a row of
    // boxes lower than MinRowHeight once the charts take more than one row.
    static constexpr int MinChartStep = 130;
    static constexpr int MinRowHeight = 150;
    QLabel* NoGraphLabel;
    QScrollArea* GraphScroll;
    QWidget* GraphArea; // the charts' parent, as large as they need

    // Lays out the charts and, when addPoints, adds one point to each from the records.
    void Refresh(const PageFigures& figures, double total, bool addPoints);

signals:
    // Entering or resizing the page: layout only.
    void layoutRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Grid
    {
        int columns, step, rowHeight;
    };
    Grid GridFor(int clients, int width, int height) const;
};

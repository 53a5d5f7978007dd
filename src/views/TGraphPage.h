#pragma once

#include "PageFigures.h"

#include <QHash>
#include <QRect>
#include <QWidget>

class ChartHistory;
class ClientDisplays;
struct ClientSample;
class QLabel;
class QScrollArea;

// The "Graph" page: a strip chart per client of its share of the total work, one point per
// sampling pass. Few clients share one row of charts across the page; more than fit at a
// readable width wrap onto further rows, and the page scrolls. Every client's points are kept,
// but only the charts in view are made and placed, so thousands of clients cost little.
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
    // Where a client's chart stands in GraphArea at the last layout (empty before).
    QRect ChartPlace(const ClientSample& sample) const;
    // Adds the point of one client's figures to its history; total is the work units per hour
    // of all clients at the same pass.
    static void AddPoint(ChartHistory& history, const ClientSample& sample, bool realTime,
                         double total);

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
    void ShowChart(ClientDisplays& displays, const QRect& where, const QString& name);

    QHash<const ClientSample*, QRect> m_places;
};

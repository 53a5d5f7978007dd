/*
 * Draws one chart per client in a grid that Refresh works out from the page's size. The page keeps
 * no figures of its own: resizing and scrolling only emit layoutRequested, and the charts move
 * only in Refresh. Refresh records a place for each client that has displays, adds a point to its
 * history when asked to, and shows a chart only where its place meets the visible strip.
 */
#include "TGraphPage.h"

#include "PageWidgets.h"

#include "ClientDisplays.h"
#include "ClientOrder.h"
#include "ClientTable.h"
#include "Colors.h"
#include "Statistics.h"
#include "TPerformanceGraph.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

TGraphPage::TGraphPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TabGraph"_s);
    setToolTip(u"Graphs"_s);
    NoGraphLabel = new QLabel(this);
    NoGraphLabel->setObjectName(u"NoGraphLabel"_s);
    QFont font = NoGraphLabel->font();
    font.setPixelSize(21);
    NoGraphLabel->setFont(font);
    NoGraphLabel->move(176, 96);
    GraphScroll = new QScrollArea(this);
    GraphScroll->setObjectName(u"GraphScroll"_s);
    GraphScroll->setFrameShape(QFrame::NoFrame);
    GraphScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GraphScroll->setAccessibleName(u"Graphs"_s);
    GraphArea = new QWidget;
    GraphArea->setObjectName(u"GraphArea"_s);
    // The scroll area takes ownership of GraphArea but does not resize it; Refresh sets its size.
    GraphScroll->setWidget(GraphArea);
    GraphScroll->hide();
    // Scrolling brings other charts into view: they are made and placed then.
    connect(GraphScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TGraphPage::layoutRequested);
}

void TGraphPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    GraphScroll->setGeometry(rect());
    emit layoutRequested();
}

// clients must be above zero, which Refresh ensures by returning early on an empty order. On a
// page of 800 by 600, fit is 790 / 130 = 6: 4 clients get one row with step 197, 8 get two rows
// with step 131 and height 300, and 30 get five rows held at 150, which makes 750 and needs
// scrolling.
TGraphPage::Grid TGraphPage::GridFor(int clients, int width, int height) const
{
    // As many clients as fit share one row the height of the page, each an equal part of it.
    const int fit = std::max(1, (width - 10) / MinChartStep);
    if (clients <= fit)
        return {clients, (width - 10) / clients, height};
    const int rows = (clients + fit - 1) / fit;
    return {fit, (width - 10) / fit, std::max(MinRowHeight, height / rows)};
}

void TGraphPage::Refresh(const PageFigures& figures, double total, bool addPoints)
{
    const ClientTable& table = *figures.table;
    HideRowsNotDrawn(table);
    // In table order, as ever, unless the clients are grouped by computer.
    std::vector<int> order = ClientDrawOrder(figures);
    if (figures.SortOptions != SortByComputer)
        std::sort(order.begin(), order.end());
    if (order.empty()) {
        GraphScroll->hide();
        NoGraphLabel->setText(table.ClientCount() == 0 ? u"No SETI Clients ..."_s
                                                       : u"No task is running ..."_s);
        NoGraphLabel->adjustSize();
        NoGraphLabel->show();
        return;
    }
    NoGraphLabel->hide();
    const int N = int(order.size());
    const int H = height();
    Grid grid = GridFor(N, width(), H);
    const auto rowsOf = [N](const Grid& g) { return (N + g.columns - 1) / g.columns; };
    // Less width can only lower the column count, so the rows still overflow after this second
    // pass and the bar stays needed.
    if (rowsOf(grid) * grid.rowHeight > H) // the scroll bar takes its room from the charts
        grid = GridFor(N, width() - GraphScroll->verticalScrollBar()->sizeHint().width(), H);
    const int rows = rowsOf(grid);
    GraphArea->resize(grid.columns * grid.step + 10, std::max(H, rows * grid.rowHeight));
    GraphScroll->show();
    // Every client's history takes its point; only the charts in view are widgets.
    const QRect inView(0, GraphScroll->verticalScrollBar()->value(), GraphArea->width(),
                       GraphScroll->viewport()->height());
    // The keys are sample addresses, so each layout starts afresh and drops those of samples no
    // longer drawn.
    m_places.clear();
    for (int place = 0; place < N; ++place) {
        const int row = order[size_t(place)];
        const auto& sample = table.Sample(row);
        // A client without a sample or displays is skipped but still uses up its place, which
        // leaves a gap in the grid.
        ClientDisplays* displays = sample ? ClientDisplays::Of(*sample) : nullptr;
        if (!displays)
            continue;
        // With 6 columns, step 131 and row height 300, place 7 is column 1 of row 1: x 141, y 305,
        // 126 wide and 290 high.
        const QRect where(10 + place % grid.columns * grid.step,
                          place / grid.columns * grid.rowHeight + 5, grid.step - 5,
                          grid.rowHeight - 10);
        m_places.insert(sample.get(), where);
        if (addPoints)
            AddPoint(displays->History, *sample, figures.RealTime, total);
        if (where.intersects(inView))
            ShowChart(*displays, where, table.Cell(ClientTable::NameColumn, row));
        else if (displays->GraphBox)
            displays->GraphBox->hide();
    }
}

QRect TGraphPage::ChartPlace(const ClientSample& sample) const
{
    return m_places.value(&sample);
}

void TGraphPage::AddPoint(ChartHistory& history, const ClientSample& p, bool realTime, double total)
{
    if (!Statistics::HasValidFigures(p, realTime))
        return;
    const double t = Statistics::TimeOf(p, realTime);
    const int S = history.Scale;
    // The client's share of total, scaled to the chart: with t 7200, Progress 0.5, total 1 and
    // Scale 100, 3600 / 7200 * 0.5 is 0.25 and value is 24. A value outside 1 to Scale - 1 returns
    // before Step, so the history does not advance for it.
    const int value = Statistics::TruncToInt(((3600.0 / t * p.Progress) / total) * S - 1);
    if (value <= 0 || value >= S)
        return;
    if (!history.Started) {
        history.DataPoint(ToQColor(clBlack), value);
        history.Started = true;
    } else {
        history.DataPoint(ToQColor(p.GraphColor != clNone ? p.GraphColor : clYellow), value);
    }
    history.Step();
}

// MakeGraph must leave GraphBox set; Graph may be null, and then the titled box is shown alone.
void TGraphPage::ShowChart(ClientDisplays& displays, const QRect& where, const QString& name)
{
    displays.MakeGraph(GraphArea);
    QGroupBox* box = displays.GraphBox;
    box->setGeometry(where);
    PageWidgets::ShowElided(box, name);
    box->show();
    TPerformanceGraph* graph = displays.Graph;
    if (!graph)
        return;
    graph->Kind = pgLine;
    graph->setCursor(Qt::CrossCursor);
    graph->setGeometry(10, 20, box->width() - 20, box->height() - 30);
    graph->setToolTip(u"Performance Graph for: "_s + name);
    graph->setAccessibleName(graph->toolTip());
    graph->show();
    graph->update();
}

#include "TGraphPage.h"

#include "PageWidgets.h"

#include "ClientDisplays.h"
#include "ClientTable.h"
#include "Colors.h"
#include "Statistics.h"
#include "TPerformanceGraph.h"

#include <QGroupBox>
#include <QLabel>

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
}

void TGraphPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit layoutRequested();
}

void TGraphPage::Refresh(const PageFigures& figures, double total, bool addPoints)
{
    const ClientTable& table = *figures.table;
    if (table.ClientCount() == 0) {
        NoGraphLabel->setText(u"No SETI Clients ..."_s);
        NoGraphLabel->adjustSize();
        NoGraphLabel->show();
        return;
    }
    NoGraphLabel->hide();
    const int W = width();
    const int H = height();
    const int N = table.ClientCount();
    const int step = (W - 10) / N;
    int x = 10;
    for (int row = 1; row <= std::min(N, MaxCharts); ++row) {
        const auto& sample = table.Sample(row);
        ClientDisplays* displays = sample ? ClientDisplays::Of(*sample) : nullptr;
        if (!displays)
            continue;
        displays->MakeGraph(this);
        const QString name = table.Cell(ClientTable::NameColumn, row);
        QGroupBox* box = displays->GraphBox;
        box->setGeometry(x, 5, step - 5, H - 10);
        PageWidgets::ShowElided(box, name);
        box->show();
        x += step;
        TPerformanceGraph* graph = displays->Graph;
        if (graph) {
            graph->Kind = pgLine;
            graph->setCursor(Qt::CrossCursor);
            graph->setGeometry(10, 20, box->width() - 20, box->height() - 30);
            graph->setToolTip(u"Performance Graph for: "_s + name);
            graph->setAccessibleName(graph->toolTip());
            graph->show();
        }
        const ClientSample& p = *sample;
        if (!addPoints || !graph || !Statistics::HasValidFigures(p, figures.RealTime))
            continue;
        const double t = Statistics::TimeOf(p, figures.RealTime);
        const int S = graph->Scale;
        const int value = Statistics::TruncToInt(((3600.0 / t * p.Progress) / total) * S - 1);
        if (value <= 0 || value >= S)
            continue;
        if (box->property("Tag").toInt() == 0) {
            graph->DataPoint(ToQColor(clBlack), value);
            box->setProperty("Tag", 1);
        } else {
            graph->DataPoint(ToQColor(p.GraphColor != clNone ? p.GraphColor : clYellow), value);
        }
        graph->Update();
    }
}

#include "ClientDisplays.h"

#include "TPerformanceGraph.h"
#include "TSetiPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

ClientDisplays::ClientDisplays(ClientSample& sample, QWidget* byHourPanel, QWidget* tabTotalWindow,
                               QWidget* tabGraph)
{
    ProgressBar = new QProgressBar(byHourPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    NameLabel = new QLabel(byHourPanel);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->hide();
    TotalPanel = new TSetiPanel(tabTotalWindow, &sample);
    TotalPanel->setObjectName(QStringLiteral("TotalPanel"));
    GraphBox = new QGroupBox(tabGraph);
    GraphBox->setObjectName(QStringLiteral("GraphBox"));
    GraphBox->setProperty("Tag", 0);
    GraphBox->hide();
    Graph = new TPerformanceGraph(GraphBox);
    Graph->setObjectName(QStringLiteral("Graph"));
    Graph->hide();
}

ClientDisplays::~ClientDisplays()
{
    delete ProgressBar.data();
    delete NameLabel.data();
    delete GraphBox.data(); // and Graph with it
    if (TotalPanel)
        TotalPanel->hide();
}

StatusLabelObject::StatusLabelObject() : Label(new QLabel)
{
    Label->setObjectName(QStringLiteral("StatusLabel"));
    Label->hide();
}

StatusLabelObject::~StatusLabelObject()
{
    delete Label.data();
}

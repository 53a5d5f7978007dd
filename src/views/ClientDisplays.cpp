/*
 * Makes a record's widgets page by page on first request and takes them down with the record. The
 * QPointers turn null when a page deletes its widgets first, so hiding and deleting work in either
 * order.
 */
#include "ClientDisplays.h"

#include "TPerformanceGraph.h"
#include "TSetiPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

ClientDisplays::ClientDisplays(ClientSample& sample, PanelHandler onTotalPanelDblClick)
    : m_sample(sample), m_onTotalPanelDblClick(std::move(onTotalPanelDblClick))
{
}

ClientDisplays::~ClientDisplays()
{
    // A widget that went with its page reads as null here, and deleting null does nothing.
    delete ProgressBar.data();
    delete NameLabel.data();
    delete GraphBox.data(); // and Graph with it
    if (TotalPanel)
        TotalPanel->hide();
}

void ClientDisplays::Hide()
{
    // Graph is missing because it is a child of GraphBox and disappears with it.
    for (QWidget* widget :
         {static_cast<QWidget*>(ProgressBar.data()), static_cast<QWidget*>(NameLabel.data()),
          static_cast<QWidget*>(TotalPanel.data()), static_cast<QWidget*>(GraphBox.data())})
        if (widget)
            widget->hide();
}

void ClientDisplays::MakeByTime(QWidget* byHourPanel)
{
    if (ProgressBar)
        return;
    ProgressBar = new QProgressBar(byHourPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    NameLabel = new QLabel(byHourPanel);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->hide();
}

void ClientDisplays::MakeTotalPanel(QWidget* tabTotalWindow)
{
    if (TotalPanel)
        return;
    TotalPanel = new TSetiPanel(tabTotalWindow, &m_sample);
    TotalPanel->setObjectName(QStringLiteral("TotalPanel"));
    TotalPanel->SetiPanelOnDblClick = m_onTotalPanelDblClick;
}

void ClientDisplays::MakeGraph(QWidget* tabGraph)
{
    if (GraphBox)
        return;
    GraphBox = new QGroupBox(tabGraph);
    GraphBox->setObjectName(QStringLiteral("GraphBox"));
    GraphBox->hide();
    // The chart gets a pointer to History, so it must not outlive this object; the destructor
    // deletes the box while History still exists.
    Graph = new TPerformanceGraph(GraphBox, &History);
    Graph->setObjectName(QStringLiteral("Graph"));
    Graph->hide();
}

QLabel* StatusLabelObject::Label()
{
    // m_made, not the pointer, decides: a label deleted with its page is not made a second time,
    // and callers get null from then on.
    if (!m_made) {
        m_made = true;
        m_label = new QLabel;
        m_label->setObjectName(QStringLiteral("StatusLabel"));
        m_label->hide();
    }
    return m_label.data();
}

StatusLabelObject::~StatusLabelObject()
{
    delete m_label.data();
}

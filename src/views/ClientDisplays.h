#pragma once

#include "ClientSample.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class QProgressBar;
class QWidget;
class TPerformanceGraph;
class TSetiPanel;

// A record's objects on the pages. The bar, name label, chart and its box are destroyed with
// the record's row; the Total Work panel belongs to the main window and is only hidden then.
class ClientDisplays : public CellObject
{
public:
    ClientDisplays(ClientSample& sample, QWidget* byHourPanel, QWidget* tabTotalWindow,
                   QWidget* tabGraph);
    ~ClientDisplays() override;

    // Guarded: whichever goes first, the row or the page, the other finds out.
    QPointer<QProgressBar> ProgressBar;
    QPointer<QLabel> NameLabel;
    QPointer<TSetiPanel> TotalPanel;
    QPointer<QGroupBox> GraphBox;
    QPointer<TPerformanceGraph> Graph;

    // The displays of a record, or null when it has none.
    static ClientDisplays* Of(const ClientSample& sample)
    {
        return static_cast<ClientDisplays*>(sample.Displays.get());
    }
};

// The row's hidden label, used by the By Time page for clients without figures.
class StatusLabelObject : public CellObject
{
public:
    StatusLabelObject();
    ~StatusLabelObject() override;
    // Guarded: the By Time page may have made it its child, and a page can go first.
    const QPointer<QLabel> Label;

    static QLabel* Of(CellObject* object)
    {
        return object ? static_cast<StatusLabelObject*>(object)->Label.data() : nullptr;
    }
};

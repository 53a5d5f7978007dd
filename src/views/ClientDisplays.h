#pragma once

#include "ChartHistory.h"
#include "ClientSample.h"

#include <QColor>
#include <QPointer>

#include <optional>

#include <functional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QWidget;
class TPerformanceGraph;
class TSetiPanel;

// A record's objects on the pages. Each page makes its own the first time it draws the record:
// a long list would otherwise pay at start-up for objects of pages that may never be opened.
// The bar, name label, chart and its box are destroyed with the record's row; the Total Work
// panel belongs to the main window and is only hidden then.
class ClientDisplays : public CellObject
{
public:
    using PanelHandler = std::function<void(TSetiPanel*)>;

    // onTotalPanelDblClick is given to the Total Work panel when it is made.
    explicit ClientDisplays(ClientSample& sample, PanelHandler onTotalPanelDblClick = {});
    ~ClientDisplays() override;

    // Guarded: whichever goes first, the row or the page, the other finds out. Null until the
    // page has made them.
    QPointer<QProgressBar> ProgressBar;
    QPointer<QLabel> NameLabel;
    QPointer<TSetiPanel> TotalPanel;
    QPointer<QGroupBox> GraphBox;
    QPointer<TPerformanceGraph> Graph;
    // The Graph page's points for this client, kept whether or not its chart is in view.
    ChartHistory History;
    // The Total Work panel's colour for a client without a colour of its own: chosen at its
    // first drawing and kept, so that a panel is known by its colour from pass to pass.
    std::optional<QColor> TotalColor;

    // Each makes its page's objects on the given parent unless they were made already.
    void MakeByTime(QWidget* byHourPanel);
    void MakeTotalPanel(QWidget* tabTotalWindow);
    void MakeGraph(QWidget* tabGraph);
    // Hides whatever the pages made: the record is not drawn on them now.
    void Hide();

    // The displays of a record, or null when it has none.
    static ClientDisplays* Of(const ClientSample& sample)
    {
        return static_cast<ClientDisplays*>(sample.Displays.get());
    }

private:
    ClientSample& m_sample;
    PanelHandler m_onTotalPanelDblClick;
};

// The row's hidden label, used by the By Time page for clients without figures. Made when the
// page first asks for it: thousands of clients added at once make none.
class StatusLabelObject : public CellObject
{
public:
    ~StatusLabelObject() override;

    // The label, made at the first call; null once the page that took it in has gone.
    static QLabel* Of(CellObject* object)
    {
        return object ? static_cast<StatusLabelObject*>(object)->Label() : nullptr;
    }

private:
    QLabel* Label();
    // Guarded: the By Time page may have made it its child, and a page can go first.
    QPointer<QLabel> m_label;
    bool m_made = false;
};

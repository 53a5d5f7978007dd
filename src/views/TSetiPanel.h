#pragma once

#include <QLabel>

#include <functional>

struct ClientSample;

// One client's share on the Total Work page: a coloured panel with the client's name. It refers
// to the client's record without owning it; a double-click asks for the client to be edited.
class TSetiPanel : public QLabel
{
    Q_OBJECT
public:
    TSetiPanel(QWidget* tabTotalWindow, ClientSample* sample);

    ClientSample* const Sample;
    std::function<void(TSetiPanel*)> SetiPanelOnDblClick;

    void SetColor(const QColor& color);
    QColor Color() const { return m_color; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QColor m_color;
};

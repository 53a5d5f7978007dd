#include "TSetiPanel.h"

#include <QPalette>

TSetiPanel::TSetiPanel(QWidget* tabTotalWindow, ClientSample* sample)
    : QLabel(tabTotalWindow), Sample(sample)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    m_color = palette().color(QPalette::Button);
    hide();
}

void TSetiPanel::SetColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    // Keep the caption readable on any colour.
    pal.setColor(QPalette::WindowText, color.lightness() < 128 ? Qt::white : Qt::black);
    setPalette(pal);
}

void TSetiPanel::mouseDoubleClickEvent(QMouseEvent*)
{
    if (SetiPanelOnDblClick)
        SetiPanelOnDblClick(this);
}

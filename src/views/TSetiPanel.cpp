#include "TSetiPanel.h"

#include <QPalette>

#include <cmath>

namespace {
// The relative luminance of a colour as screens show it (0 black, 1 white).
double Luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}
} // namespace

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
    // The caption in black or white, whichever stands out more from the colour: white on a mid
    // orange, say, is far harder to read than black.
    const double back = Luminance(color);
    const bool white = (1.05) / (back + 0.05) > (back + 0.05) / 0.05;
    pal.setColor(QPalette::WindowText, white ? Qt::white : Qt::black);
    setPalette(pal);
}

void TSetiPanel::mouseDoubleClickEvent(QMouseEvent*)
{
    if (SetiPanelOnDblClick)
        SetiPanelOnDblClick(this);
}

/*
 * Hands a fresh painter and the panel's whole area to the owner's callback at each repaint, and
 * paints nothing while none is set.
 */
#include "StatusPanel.h"

#include <QPainter>

void StatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (DrawPanel)
        DrawPanel(painter, rect());
}

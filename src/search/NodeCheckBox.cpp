/*
 * Paints the box by overlaying filled squares, each covering part of the one before, so the order
 * of the calls makes the picture. The painter's state is saved and restored around it.
 */
#include "NodeCheckBox.h"

#include <QPainter>
#include <QPolygon>

void NodeCheckBox::Paint(QPainter& painter, QPoint origin, NodeCheckState state,
                         const QColor& window)
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor fill = state == Partial ? QColor(192, 192, 192) : window;
    // Each rectangle runs from its first corner up to, not including, its second.
    const auto frame = [&](int from, int to, const QColor& colour) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(QRect(QPoint(from, from), QPoint(to - 1, to - 1)));
    };
    // The squares cover pixels 4 to 14, 3 to 13 and 2 to 12. What stays visible of the two grey
    // ones is a shade at the right and bottom of the black one.
    frame(4, 15, QColor(128, 128, 128));
    frame(3, 14, QColor(128, 128, 128));
    frame(2, 13, Qt::black);
    painter.setBrush(fill);
    // The pen is still off from the last frame, so this fills pixels 3 to 11 and leaves a black
    // line at 2 and 12.
    painter.drawRect(QRect(QPoint(3, 3), QPoint(11, 11)));
    if (state != Unchecked) {
        // The tick as one filled outline: (2,8) (5,11) (15,2) (14,1) (6,9) (4,7) (6,10).
        const QPolygon tick({QPoint(2, 8), QPoint(5, 11), QPoint(15, 2), QPoint(14, 1),
                             QPoint(6, 9), QPoint(4, 7)});
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::black);
        painter.drawPolygon(tick);
    }
    painter.restore();
}

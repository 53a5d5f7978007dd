#pragma once

#include <QPixmap>

class QPainter;

// Our own pictures, drawn in code.
namespace Artwork {

// A dish antenna filling box, its bowl in colour.
void DrawDish(QPainter& p, const QRectF& box, const QColor& color);

// The product picture: a dish antenna under a starry sky, at any size. ratio is the screen's
// device pixels per pixel: the picture is drawn at that many, so that it stays sharp.
QPixmap ProductPicture(const QSize& size, qreal ratio = 1);

// SetiImageList: 16x16 status icons. 0 is empty, 1 a green dish (working), 2 a red dish
// (attention).
QPixmap SetiImage(int index, qreal ratio = 1);

// The largest device pixels per pixel of the screens: a picture drawn at it is sharp on all.
qreal ScreenRatio();

} // namespace Artwork

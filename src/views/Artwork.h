#pragma once

#include <QPixmap>

class QPainter;

// Our own pictures, drawn in code.
namespace Artwork {

// A dish antenna filling box, its bowl in colour.
void DrawDish(QPainter& p, const QRectF& box, const QColor& color);

// The product picture: a dish antenna under a starry sky, at any size.
QPixmap ProductPicture(const QSize& size);

// SetiImageList: 16x16 status icons. 0 is empty, 1 a green dish (working), 2 a red dish
// (attention).
QPixmap SetiImage(int index);

} // namespace Artwork

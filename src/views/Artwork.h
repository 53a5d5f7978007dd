#pragma once

#include <QPixmap>

// Our own pictures, drawn in code.
namespace Artwork {

// The product picture: a dish antenna under a starry sky, at any size.
QPixmap ProductPicture(const QSize& size);

// SetiImageList: 16x16 status icons. 0 is empty, 1 a green dish (working), 2 a red dish
// (attention).
QPixmap SetiImage(int index);

} // namespace Artwork

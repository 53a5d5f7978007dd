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

// SetiImageList: 16x16 status icons, one for each way a client or a BOINC task can stand.
enum SetiImageIndex
{
    ImageEmpty,     // the off phase of a blinking red dish
    ImageWorking,   // a green dish
    ImageAttention, // a red dish: stalled, not readable, not answering
    ImageIdle,      // a grey dish: nothing to compute
    ImageSuspended, // an amber dish with a pause sign
    ImageDeadline,  // an amber dish with a clock
    ImageError,     // a red dish with a cross: a task in error
    ImagePassword,  // a red dish with a key: a password refused
    ImageCount
};
QPixmap SetiImage(int index, qreal ratio = 1);

// The largest device pixels per pixel of the screens: a picture drawn at it is sharp on all.
qreal ScreenRatio();

} // namespace Artwork

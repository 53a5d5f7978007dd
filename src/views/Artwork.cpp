/*
 * Paints the dish pictures with QPainter. DrawDish is the shared shape: ProductPicture stands it
 * in a night landscape, and SetiImage fits it into a 16x16 icon coloured by index, with a badge on
 * the later ones. Both make a pixmap of size times ratio and set its device pixel ratio before
 * painting, so every coordinate here is in logical pixels.
 */
#include "Artwork.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace Artwork {

// Every point is a fraction of the box, so one set of numbers serves an icon and a large picture
// alike. The caller's pen, brush, origin and render hints come back at the end.
void DrawDish(QPainter& p, const QRectF& box, const QColor& color)
{
    const double w = box.width();
    const double h = box.height();
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // The outline grows with the box but stays at least 1 wide: a width of 16 gives 1, a width of
    // 210 about 13.
    QPen pen(color.darker(160), std::max(1.0, w / 16));
    p.setPen(pen);
    // Stand.
    p.drawLine(QPointF(w * 0.5, h * 0.55), QPointF(w * 0.3, h * 0.95));
    p.drawLine(QPointF(w * 0.5, h * 0.55), QPointF(w * 0.7, h * 0.95));
    // Dish: a bowl tilted towards the upper right.
    QPainterPath bowl;
    bowl.moveTo(w * 0.08, h * 0.35);
    bowl.quadTo(w * 0.25, h * 0.85, w * 0.75, h * 0.62);
    bowl.lineTo(w * 0.08, h * 0.35);
    p.setBrush(color);
    p.drawPath(bowl);
    // Feed arm and receiver.
    p.drawLine(QPointF(w * 0.42, h * 0.55), QPointF(w * 0.72, h * 0.18));
    p.setBrush(color.lighter(130));
    p.drawEllipse(QPointF(w * 0.74, h * 0.16), w * 0.08, w * 0.08);
    p.restore();
}

QPixmap ProductPicture(const QSize& size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(8, 12, 40));
    sky.setColorAt(0.7, QColor(30, 50, 110));
    sky.setColorAt(1, QColor(60, 40, 80));
    p.fillRect(QRect(QPoint(), size), sky);
    // Fixed seed: the same stars every time.
    QRandomGenerator stars(1999);
    p.setPen(Qt::NoPen);
    // One star for each 300 square pixels, so 400x300 gives 400 of them, kept to the upper two
    // thirds. The draws come from one sequence, so adding or reordering a draw changes the whole
    // sky.
    for (int i = 0; i < size.width() * size.height() / 300; ++i) {
        const double x = stars.bounded(size.width());
        const double y = stars.bounded(size.height() * 2 / 3);
        const int brightness = 150 + stars.bounded(105);
        p.setBrush(QColor(brightness, brightness, 255));
        p.drawEllipse(QPointF(x, y), 0.8, 0.8);
    }
    // Ground and the dish.
    p.setBrush(QColor(25, 35, 25));
    p.drawRect(QRectF(0, size.height() * 0.82, size.width(), size.height() * 0.18));
    // The box ends at 0.86 of the height and the feet stand at 0.95 of the box, so they reach the
    // ground. At 400x300, d is 210, the feet are at 247.5 and the ground starts at 246.
    const double d = std::min(size.width(), size.height()) * 0.7;
    DrawDish(p, QRectF(size.width() * 0.5 - d / 2, size.height() * 0.86 - d, d, d),
             QColor(210, 215, 225));
    // A faint signal arriving.
    p.setPen(QPen(QColor(120, 255, 140, 160), 2));
    p.setBrush(Qt::NoBrush);
    const QPointF source(size.width() * 0.85, size.height() * 0.12);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: 200 to
    // 250 degrees opens to the lower left, towards the dish.
    for (int r = 1; r <= 3; ++r)
        p.drawArc(QRectF(source - QPointF(r * 9, r * 9), QSizeF(r * 18, r * 18)), 200 * 16,
                  50 * 16);
    return pixmap;
}

QPixmap SetiImage(int index, qreal ratio)
{
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // The empty picture and an index out of range both give a transparent icon, and the array
    // below is never read outside its bounds.
    if (index <= ImageEmpty || index >= ImageCount)
        return pixmap;
    const QColor green(20, 170, 40), red(210, 30, 30), grey(140, 140, 140), amber(225, 150, 20);
    // In the order of SetiImageIndex; a new picture needs its colour at the same place.
    const QColor colors[] = {QColor(), green, red, grey, amber, amber, red, red};
    QPainter p(&pixmap);
    DrawDish(p, QRectF(0, 0, 16, 16), colors[index]);
    if (index < ImageSuspended)
        return pixmap;
    // A badge in the lower right tells the kinds apart without colour alone.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(8.5, 8.5, 7, 7);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colors[index].darker(140));
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = badge.center();
    switch (index) {
    case ImageSuspended:
        p.drawLine(c + QPointF(-1.2, -1.8), c + QPointF(-1.2, 1.8));
        p.drawLine(c + QPointF(1.2, -1.8), c + QPointF(1.2, 1.8));
        break;
    case ImageDeadline:
        p.drawLine(c, c + QPointF(0, -2.2));
        p.drawLine(c, c + QPointF(1.8, 0));
        break;
    case ImageError:
        p.drawLine(c + QPointF(-1.6, -1.6), c + QPointF(1.6, 1.6));
        p.drawLine(c + QPointF(-1.6, 1.6), c + QPointF(1.6, -1.6));
        break;
    default: // a key: ring and bit
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c + QPointF(-1.2, 0), 1.1, 1.1);
        p.drawLine(c + QPointF(0, 0), c + QPointF(2.2, 0));
        break;
    }
    return pixmap;
}

qreal ScreenRatio()
{
    return qApp->devicePixelRatio();
}

} // namespace Artwork

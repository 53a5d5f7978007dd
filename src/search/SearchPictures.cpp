/*
 * Draws the share tree's pictures as vector shapes on a grid of 16 by 16 units. Picture wraps an
 * index in an icon engine, and when the icon is shown the engine maps the grid onto the requested
 * rectangle and has Draw paint the shapes for that index. No bitmap is kept here, so each request
 * is drawn anew.
 */
#include "SearchPictures.h"

#include "Artwork.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {
// Draws one computer into a square box; the scale comes from the width alone. A box 11 wide gives
// 11 / 16 = 0.6875, which shrinks the outlines too.
void Computer(QPainter& p, const QRectF& box)
{
    const double s = box.width() / 16;
    p.save();
    // Moving comes before scaling, so that the box's corner is taken in the caller's units.
    p.translate(box.topLeft());
    p.scale(s, s);
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(215, 215, 220));
    // Half coordinates put a line one unit wide on whole pixels at the base size: around 1.5 it
    // covers 1 to 2.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 9), 1, 1);
    p.setBrush(QColor(70, 130, 200));
    p.drawRect(QRectF(3.5, 3.5, 9, 5));
    p.setBrush(QColor(180, 180, 185));
    p.drawRect(QRectF(5.5, 10.5, 5, 2));
    p.drawRect(QRectF(2.5, 12.5, 11, 2));
    p.restore();
}

// Leaves pen, brush and render hint changed, so the caller has to save and restore the painter. An
// unknown index draws nothing.
void Draw(QPainter& p, int index)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case imgNetwork: {
        p.setPen(QPen(QColor(30, 80, 150), 1));
        p.setBrush(QColor(110, 170, 230));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        // The circle has its centre at 8 and radius 6.5, so at this height it spans about 2.5 to
        // 13.5; ending at 3 and 13 keeps the line inside it.
        p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
        p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
        break;
    }
    case imgDomain:
        // The rear computer is drawn first, as the front one overlaps it in the square from 5 to
        // 11.
        Computer(p, QRectF(5, 0, 11, 11));
        Computer(p, QRectF(0, 5, 11, 11));
        break;
    case imgComputer:
        Computer(p, QRectF(0, 0, 16, 16));
        break;
    case imgDrive: {
        p.setPen(QPen(QColor(70, 70, 80), 1));
        p.setBrush(QColor(200, 200, 205));
        p.drawRoundedRect(QRectF(0.5, 4.5, 15, 8), 1.5, 1.5);
        p.setBrush(QColor(40, 200, 60));
        // No pen for the lamp: an outline one unit wide would swallow most of an ellipse 2.5 by 2.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(11.5, 9, 2.5, 2));
        p.setPen(QPen(QColor(120, 120, 130), 1));
        p.drawLine(QPointF(2.5, 8.5), QPointF(9, 8.5));
        break;
    }
    case imgShare: {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        QPainterPath folder;
        folder.moveTo(0.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(15.5, 5);
        folder.lineTo(15.5, 12.5);
        folder.lineTo(0.5, 12.5);
        folder.closeSubpath();
        p.drawPath(folder);
        // The cable that makes it a shared folder.
        p.setPen(QPen(QColor(40, 90, 170), 1.5));
        p.drawLine(QPointF(8, 12.5), QPointF(8, 15.5));
        p.drawLine(QPointF(3, 15.2), QPointF(13, 15.2));
        break;
    }
    case imgFound:
        Artwork::DrawDish(p, QRectF(0, 0, 16, 16), QColor(20, 170, 40));
        break;
    default:
        break; // imgNone and imgCheckSlot are blank
    }
}

// Draws the picture afresh at the size and scale it is asked for, so that it stays sharp at
// any scale factor.
class PictureEngine : public QIconEngine
{
public:
    explicit PictureEngine(int index) : m_index(index) {}
    // Mode and state are ignored, so a disabled or selected icon looks like a normal one.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->translate(rect.topLeft());
        // Width and height are scaled apart: 24 by 24 gives 1.5 both ways, while a rectangle that
        // is not square stretches the picture.
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        Draw(*painter, m_index);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new QPixmap has undefined contents, and the pictures leave parts of their square
        // unpainted, so it is cleared first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new PictureEngine(m_index); }

private:
    int m_index;
};
} // namespace

namespace SearchPictures {
QIcon Picture(int index)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new PictureEngine(index));
}
} // namespace SearchPictures

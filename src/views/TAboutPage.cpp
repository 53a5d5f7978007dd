/*
 * Builds a page of labels at fixed places beside a framed picture, and turns a left-button release
 * on the picture or the link into urlClicked. QLabel has no clicked signal, so the page installs
 * itself as event filter on both and watches their mouse events. It opens nothing itself; that is
 * left to whoever connects to the signal.
 */
#include "TAboutPage.h"

#include "Artwork.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {
// The label keeps its initial size here; the constructor sizes it later, when its font is final.
QLabel* PlacedLabel(const QString& name, const QString& text, const QString& hint, QWidget* parent,
                    int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setToolTip(hint);
    label->move(x, y);
    return label;
}

QFont SerifFont(const QFont& base, int pixels)
{
    QFont font = base;
    // Qt tries the families in this order, and the style hint guides its choice when none of them
    // is installed.
    font.setFamilies({u"Times New Roman"_s, u"DejaVu Serif"_s, u"Liberation Serif"_s});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    return font;
}
} // namespace

TAboutPage::TAboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TabAbout"_s);
    setToolTip(u"The About Page"_s);
    Panel3 = new QFrame(this);
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setLineWidth(2);
    Panel3->setGeometry(8, 8, 241, 193);
    QuillmarshImage = new QLabel(Panel3);
    QuillmarshImage->setObjectName(u"QuillmarshImage"_s);
    QuillmarshImage->setAccessibleName(u"Product picture"_s);
    QuillmarshImage->setGeometry(8, 8, 225, 177);
    QuillmarshImage->setPixmap(Artwork::ProductPicture(QSize(225, 177), Artwork::ScreenRatio()));
    // Stretches the pixmap to the label's 225 by 177, so a pixmap with other dimensions still
    // fills the frame.
    QuillmarshImage->setScaledContents(true);
    QuillmarshImage->setCursor(Qt::PointingHandCursor);
    QuillmarshImage->setToolTip(u"Nice Picture"_s);
    QuillmarshImage->installEventFilter(this);

    Label4 = PlacedLabel(u"Label4"_s, u"Vantorel"_s, u"Aother Name"_s, this, 264, 24);
    Label4->setFont(SerifFont(font(), 21));
    Label5 = PlacedLabel(u"Label5"_s, u"Yet another program to"_s, u"Funny Story"_s, this, 264, 56);
    Label6 = PlacedLabel(u"Label6"_s, u"monitor SETI clients."_s, u"Funny Story"_s, this, 264, 72);
    Label7 =
        PlacedLabel(u"Label7"_s, u"Version 1.0.1 Build 15"_s, u"Version Number"_s, this, 264, 96);
    URLLabel = PlacedLabel(u"URLLabel"_s, u"Quillmarsh"_s, u"Web Page"_s, this, 256, 160);
    QFont urlFont = SerifFont(font(), 13);
    urlFont.setBold(true);
    urlFont.setUnderline(true);
    URLLabel->setFont(urlFont);
    // The desktop's link colour: blue on a light palette, a colour that reads on a dark one.
    URLLabel->setForegroundRole(QPalette::Link);
    URLLabel->setCursor(Qt::PointingHandCursor);
    URLLabel->installEventFilter(this);
    // Sizes are taken last because Label4 and URLLabel get their own fonts above; measured
    // earlier, their larger or bolder text could be clipped.
    for (QLabel* label : {Label4, Label5, Label6, Label7, URLLabel})
        label->adjustSize();
}

bool TAboutPage::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == URLLabel || watched == QuillmarshImage) &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit urlClicked();
        // Returning true ends the event here, so the label never handles this release itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

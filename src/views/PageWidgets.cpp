/*
 * Builds the small widgets that pages and dialogs share, and fits text to the room a control has.
 * The factories return children that their Qt parent owns; a panel made with a null parent must be
 * given an owner by the caller. The fitting helpers measure with the widget's current font, style
 * and size, so these must be set first, and the helpers called again when they change.
 */
#include "PageWidgets.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace PageWidgets {

QLabel* CaptionPanel(const QString& name, const QString& hint, QPalette::ColorRole background,
                     QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setAlignment(Qt::AlignCenter);
    // A plain label leaves its background unpainted, so without this the role set next would not
    // show.
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(background);
    panel->setToolTip(hint);
    QFont captionFont = panel->font();
    captionFont.setPixelSize(21);
    panel->setFont(captionFont);
    return panel;
}

void UseDesignFont(QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(11);
    widget->setFont(font);
}

int FittingWidth(const QPushButton* button, int designWidth)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // Asking the style about a button of the designed width reveals how much of that width its
    // frame and padding take.
    option.rect = QRect(0, 0, designWidth, button->height());
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // A little air either side, so that the caption never touches the frame.
    const int text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() + 4;
    // The width outside the contents is added to the caption's. With a design width of 75,
    // contents of 65 and a caption of 70, this gives 74 + 75 - 65 = 84; a short caption leaves the
    // button at 75.
    return std::max(designWidth, text + designWidth - contents.width());
}

void ShowElided(QLabel* label, const QString& text)
{
    const QFontMetrics metrics = label->fontMetrics();
    // The indent is negative while unset; the clamp keeps that from adding to the room.
    int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, room);
    label->setText(shown);
    // An empty hint also removes the one left by an earlier text that was cut.
    label->setToolTip(shown == text ? QString() : text);
    label->setAccessibleName(text);
}

void ShowElided(QGroupBox* box, const QString& title)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = title;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The title keeps the same distance from the frame's right end as from its left.
    const int room = box->width() - 2 * (label.left() + 1);
    // Only the left edge of the style's title rectangle counts: in a box 200 wide with the title
    // at 9, the room is 200 - 2 * 10 = 180.
    const QString shown = box->fontMetrics().elidedText(title, Qt::ElideMiddle, room);
    box->setTitle(shown);
    box->setToolTip(shown == title ? QString() : title);
    box->setAccessibleName(title);
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption,
                    const QString& hint, const QRect& place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setGeometry(place);
    return button;
}

DialogButtons OkCancelButtons(QDialog* dialog, const QRect& okPlace, const QRect& cancelPlace)
{
    DialogButtons buttons{
        Button(dialog, QStringLiteral("OKBtn"), QStringLiteral("OK"), QString(), okPlace),
        Button(dialog, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), QString(),
               cancelPlace)};
    buttons.ok->setDefault(true);
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

QLabel* SmallLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    // Has to follow the font change, since the size is computed from the text in the current font.
    label->adjustSize();
    return label;
}

} // namespace PageWidgets

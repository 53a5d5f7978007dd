#include "PageWidgets.h"

#include <QPushButton>

#include <QDialog>

#include <QLabel>

namespace PageWidgets {

QLabel* CaptionPanel(const QString& name, const QString& hint, QPalette::ColorRole background,
                     QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setAlignment(Qt::AlignCenter);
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
    label->adjustSize();
    return label;
}

} // namespace PageWidgets

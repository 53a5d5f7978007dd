#include "PageWidgets.h"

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

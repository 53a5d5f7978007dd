#pragma once

#include <QPalette>
#include <QRect>
#include <QString>

class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// Pieces the drawing pages share.
namespace PageWidgets {

// A sunken panel whose own text is its large caption ("No SETI Clients ...").
QLabel* CaptionPanel(const QString& name, const QString& hint, QPalette::ColorRole background,
                     QWidget* parent);

// An 11-pixel label sized to its text.
QLabel* SmallLabel(const QString& name, const QString& text, QWidget* parent);

// The designed sizes assume an 11-pixel font; the application's own face at that size keeps
// captions inside their controls.
void UseDesignFont(QWidget* widget);

// A button with its object name and hint, at its place.
QPushButton* Button(QWidget* parent, const QString& name, const QString& caption,
                    const QString& hint, const QRect& place);

// The designed width of a button, or more when its caption needs more room at the current
// font.
int FittingWidth(const QPushButton* button, int designWidth);

// Shows text in the label, cut in the middle when the label is too narrow for it; the whole text
// is then the label's hint. The label keeps the whole text as its accessible name.
void ShowElided(QLabel* label, const QString& text);
// The same for a group box's title.
void ShowElided(QGroupBox* box, const QString& title);

// A dialog's "OK" (the default button, closing with the OK result) and "Cancel" buttons.
struct DialogButtons
{
    QPushButton* ok;
    QPushButton* cancel;
};
DialogButtons OkCancelButtons(QDialog* dialog, const QRect& okPlace, const QRect& cancelPlace);

} // namespace PageWidgets

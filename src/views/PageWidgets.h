#pragma once

#include <QPalette>
#include <QRect>
#include <QString>

class QDialog;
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

// A dialog's "OK" (the default button, closing with the OK result) and "Cancel" buttons.
struct DialogButtons
{
    QPushButton* ok;
    QPushButton* cancel;
};
DialogButtons OkCancelButtons(QDialog* dialog, const QRect& okPlace, const QRect& cancelPlace);

} // namespace PageWidgets

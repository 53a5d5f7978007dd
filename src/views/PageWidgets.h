#pragma once

#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

// Pieces the drawing pages share.
namespace PageWidgets {

// A sunken panel whose own text is its large caption ("No SETI Clients ...").
QLabel* CaptionPanel(const QString& name, const QString& hint, QPalette::ColorRole background,
                     QWidget* parent);

// An 11-pixel label sized to its text.
QLabel* SmallLabel(const QString& name, const QString& text, QWidget* parent);

} // namespace PageWidgets

#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The "About" page: the product picture, the program's name and version and a link to the
// product's web page.
class TAboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* parent = nullptr);

    QFrame* Panel3;
    QLabel* QuillmarshImage;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* URLLabel;

signals:
    // The picture or the link was clicked.
    void urlClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

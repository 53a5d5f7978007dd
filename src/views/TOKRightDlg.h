#pragma once

#include "ClientSample.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// "Edit Client Name": a client's name, directory and graph colour. The caller fills it, shows
// it modally and reads it back after OK.
class TOKRightDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TOKRightDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* NameEdit;
    QLabel* Label2;
    QLineEdit* PathEdit;
    QLabel* Label3;
    QPushButton* Button2;
    QPushButton* Button1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QFrame* Bevel1;

    TColor GraphColor = clNone;

    // Picks a file starting in the given folder; returns an empty text when cancelled.
    std::function<QString(QWidget* parent, const QString& startFolder)> ChooseFile;
    // Picks a colour; returns an invalid colour when cancelled.
    std::function<QColor(QWidget* parent)> ChooseColor;

    void Button1Click();
    void Button2Click();

    // The file filter of both file dialogs.
    static QString FileFilter();
    // The platform's file-open dialog: the typed file need not exist, its folder must.
    static QString OpenFileDialog(QWidget* parent, const QString& startFolder);

private:
    QColor m_lastColor = Qt::black;
};

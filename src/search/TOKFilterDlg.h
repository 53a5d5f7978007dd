#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

// "Filter": the text whose nodes the search window ticks. Created once, so that it keeps the
// last text typed.
class TOKFilterDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TOKFilterDlg(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* FilterEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

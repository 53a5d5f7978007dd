#include "TOKFilterDlg.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TOKFilterDlg::TOKFilterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"OKFilterDlg"_s);
    setWindowTitle(u"Filter"_s);
    QFont designFont = font();
    designFont.setPixelSize(11);
    setFont(designFont);
    setFixedSize(262, 96);
    GroupBox1 = new QGroupBox(u"Check all shares that match this filter"_s, this);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    GroupBox1->setGeometry(8, 8, 249, 49);
    FilterEdit = new QLineEdit(u"seti"_s, GroupBox1);
    FilterEdit->setObjectName(u"FilterEdit"_s);
    FilterEdit->setGeometry(8, 16, 233, 21);
    OKBtn = new QPushButton(u"OK"_s, this);
    OKBtn->setObjectName(u"OKBtn"_s);
    OKBtn->setGeometry(100, 65, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(u"Cancel"_s, this);
    CancelBtn->setObjectName(u"CancelBtn"_s);
    CancelBtn->setGeometry(180, 65, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

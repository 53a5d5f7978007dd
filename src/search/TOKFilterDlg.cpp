/*
 * Lays out a small fixed-size dialog: one edit, prefilled with "seti", above an OK and a Cancel
 * button. It ticks nothing itself; the search window runs it, then reads FilterEdit once it has
 * been accepted.
 */
#include "TOKFilterDlg.h"

#include "PageWidgets.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TOKFilterDlg::TOKFilterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"OKFilterDlg"_s);
    setWindowTitle(u"Filter"_s);
    PageWidgets::UseDesignFont(this);
    setFixedSize(262, 96);
    GroupBox1 = new QGroupBox(u"Check all shares that match this filter"_s, this);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    GroupBox1->setGeometry(8, 8, 249, 49);
    FilterEdit = new QLineEdit(u"seti"_s, GroupBox1);
    FilterEdit->setObjectName(u"FilterEdit"_s);
    FilterEdit->setGeometry(8, 16, 233, 21);
    const auto buttons = PageWidgets::OkCancelButtons(this, {100, 65, 75, 25}, {180, 65, 75, 25});
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;
}

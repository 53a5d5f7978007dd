#include "TOKFilterDlg.h"

TOKFilterDlg::TOKFilterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OKFilterDlg"));
    setWindowTitle(QStringLiteral("Filter"));
}

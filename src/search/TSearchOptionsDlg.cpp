#include "TSearchOptionsDlg.h"

TSearchOptionsDlg::TSearchOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchOptionsDlg"));
    setWindowTitle(QStringLiteral("Search Options"));
}

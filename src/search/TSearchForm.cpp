#include "TSearchForm.h"

TSearchForm::TSearchForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Search for SETI Clients"));
}

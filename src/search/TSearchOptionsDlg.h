#pragma once

#include <QDialog>

// The window exists from start-up and lives until the program ends; its contents are still to
// come.
class TSearchOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchOptionsDlg(QWidget* parent = nullptr);
};

#pragma once

#include <QDialog>

// The window exists from start-up and lives until the program ends; its contents are still to
// come.
class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr);
};

#pragma once

#include "NetworkShares.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks for the login of a share that refused guest access. The password is shown as dots and
// never leaves the dialog except through Login().
class TLoginDlg : public QDialog
{
    Q_OBJECT
public:
    // share: smb://server/share, or boinc://host:port for a BOINC client's password alone;
    // attempt: 1 for the first question, more after a refused login.
    TLoginDlg(const QString& share, int attempt, QWidget* parent = nullptr);

    QLabel* MessageLabel;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QLineEdit* WorkgroupEdit;
    QCheckBox* RememberCheckBox;

    // Fills in what the user gave last time, password left out.
    void Prefill(const NetworkLogin& previous);
    NetworkLogin Login() const;
    bool Remember() const;
};

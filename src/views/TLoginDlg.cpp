#include "TLoginDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TLoginDlg::TLoginDlg(const QString& share, int attempt, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"LoginDlg"_s);
    // A BOINC client asks for a password alone.
    const bool boinc = share.startsWith(u"boinc://"_s, Qt::CaseInsensitive);
    setWindowTitle(boinc ? u"BOINC Login"_s : u"Share Login"_s);
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(u"MessageLabel"_s);
    MessageLabel->setWordWrap(true);
    MessageLabel->setTextFormat(Qt::PlainText);
    const QString computer = share.mid(8);
    if (boinc)
        MessageLabel->setText(
            attempt <= 1
                ? u"The BOINC client at %1 asks for its password."_s.arg(computer)
                : u"The BOINC client at %1 refused the password the keyring kept. Give it again."_s
                      .arg(computer));
    else
        MessageLabel->setText(
            attempt <= 1
                ? u"%1 does not let guests in. Log in to read the clients there."_s.arg(share)
                : u"%1 refused that login. Try again (attempt %2 of %3)."_s.arg(share)
                      .arg(attempt)
                      .arg(NetworkShares::MaxLoginAttempts));
    UserEdit = new QLineEdit(this);
    UserEdit->setObjectName(u"UserEdit"_s);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(u"PasswordEdit"_s);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    WorkgroupEdit = new QLineEdit(u"WORKGROUP"_s, this);
    WorkgroupEdit->setObjectName(u"WorkgroupEdit"_s);
    RememberCheckBox = new QCheckBox(u"&Remember"_s, this);
    RememberCheckBox->setObjectName(u"RememberCheckBox"_s);
    RememberCheckBox->setToolTip(u"Keep this login in the desktop's keyring"_s);

    auto* form = new QFormLayout;
    form->addRow(u"&User:"_s, UserEdit);
    form->addRow(u"&Password:"_s, PasswordEdit);
    form->addRow(u"&Workgroup:"_s, WorkgroupEdit);
    form->addRow(QString(), RememberCheckBox);
    // The hidden rows keep their fields, so for a BOINC client Login still returns a user, empty
    // unless prefilled, and a workgroup.
    form->setRowVisible(UserEdit, !boinc);
    form->setRowVisible(WorkgroupEdit, !boinc);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"OKBtn"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"CancelBtn"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(340);
    if (boinc)
        PasswordEdit->setFocus();
    else
        UserEdit->setFocus();
}

// An empty workgroup leaves the constructor's default in place. With a user known, the password is
// what remains to be typed, so it takes the focus; otherwise the focus stays where the constructor
// put it.
void TLoginDlg::Prefill(const NetworkLogin& previous)
{
    UserEdit->setText(previous.user);
    if (!previous.workgroup.isEmpty())
        WorkgroupEdit->setText(previous.workgroup);
    if (!previous.user.isEmpty())
        PasswordEdit->setFocus();
}

// The texts are returned as typed, neither trimmed nor tested for being empty.
NetworkLogin TLoginDlg::Login() const
{
    return {UserEdit->text(), PasswordEdit->text(), WorkgroupEdit->text()};
}

// The box starts unticked and Prefill leaves it alone, so remembering has to be chosen in each new
// dialog.
bool TLoginDlg::Remember() const
{
    return RememberCheckBox->isChecked();
}

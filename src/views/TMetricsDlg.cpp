/*
 * Lets the user switch the serving of figures on or off and choose its address. Every change of
 * the box or the text runs Check, which parses the address anew and sets the labels and the OK
 * button from the result. The caller sets the fields with SetChoice and reads them back with Serve
 * and Address; nothing is served or saved here.
 */
#include "TMetricsDlg.h"

#include "MetricsAddress.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TMetricsDlg::TMetricsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"MetricsDlg"_s);
    setWindowTitle(u"Serve Figures"_s);
    MetricsCheckBox = new QCheckBox(u"Serve figures to &Prometheus"_s, this);
    MetricsCheckBox->setObjectName(u"MetricsCheckBox"_s);
    MetricsCheckBox->setToolTip(u"Every client's figures at http://ADDRESS:PORT/metrics"_s);
    MetricsAddressEdit = new QLineEdit(MetricsAddress::Default, this);
    MetricsAddressEdit->setObjectName(u"MetricsAddressEdit"_s);
    MetricsAddressEdit->setToolTip(u"An IP address and a port, as 127.0.0.1:9737 or [::1]:9737"_s);
    MetricsWarningLabel =
        new QLabel(u"Anyone on that network can read the figures at /metrics."_s, this);
    MetricsWarningLabel->setObjectName(u"MetricsWarningLabel"_s);
    MetricsErrorLabel = new QLabel(u"Give an IP address and a port, as 127.0.0.1:9737."_s, this);
    MetricsErrorLabel->setObjectName(u"MetricsErrorLabel"_s);

    auto* form = new QFormLayout;
    form->addRow(MetricsCheckBox);
    auto* addressLabel = new QLabel(u"&Address and port:"_s, this);
    addressLabel->setBuddy(MetricsAddressEdit);
    form->addRow(addressLabel, MetricsAddressEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(u"OKBtn"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"CancelBtn"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(MetricsWarningLabel);
    layout->addWidget(MetricsErrorLabel);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    connect(MetricsCheckBox, &QCheckBox::toggled, this, &TMetricsDlg::Check);
    connect(MetricsAddressEdit, &QLineEdit::textChanged, this, &TMetricsDlg::Check);
    // The texts above were set before the signals were connected, so the first state has to be
    // worked out by hand. OKBtn and both labels must exist by now.
    Check();
}

void TMetricsDlg::SetChoice(bool serve, const QString& address)
{
    MetricsCheckBox->setChecked(serve);
    MetricsAddressEdit->setText(address.isEmpty() ? MetricsAddress::Default : address);
    // The setters signal only a real change, and the first of them may run Check with the old
    // address; this call settles the state for both values.
    Check();
}

bool TMetricsDlg::Serve() const
{
    return MetricsCheckBox->isChecked();
}

// An address that parses comes back in the form ToString gives it, any other text merely trimmed.
// The second case can follow OK when serving is off, since Check then allows any text.
QString TMetricsDlg::Address() const
{
    const std::optional<MetricsAddress> address = MetricsAddress::Parse(MetricsAddressEdit->text());
    return address ? address->ToString() : MetricsAddressEdit->text().trimmed();
}

// With serving off, both labels are hidden and OK is enabled whatever the text. With it on, an
// address that does not parse shows the error and disables OK, while one beyond loopback shows the
// warning and leaves OK enabled. The two labels never show together, as one needs a parsed address
// and the other the lack of one.
void TMetricsDlg::Check()
{
    const bool serve = MetricsCheckBox->isChecked();
    const std::optional<MetricsAddress> address = MetricsAddress::Parse(MetricsAddressEdit->text());
    MetricsAddressEdit->setEnabled(serve);
    MetricsWarningLabel->setVisible(serve && address && !address->IsLoopback());
    MetricsErrorLabel->setVisible(serve && !address);
    OKBtn->setEnabled(!serve || address.has_value());
    // Fits what is said now, no more.
    adjustSize();
}

#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Whether and where the clients' figures are served to Prometheus. OK is refused for an address
// that cannot be bound as written; any address but this computer's own is said to be readable by
// the whole network.
class TMetricsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TMetricsDlg(QWidget* parent = nullptr);

    QCheckBox* MetricsCheckBox;
    QLineEdit* MetricsAddressEdit;
    QLabel* MetricsWarningLabel;
    QLabel* MetricsErrorLabel;
    QPushButton* OKBtn;

    void SetChoice(bool serve, const QString& address);
    bool Serve() const;
    QString Address() const;

private:
    void Check();
};

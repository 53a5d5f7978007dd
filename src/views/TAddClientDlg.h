#pragma once

#include "TypedLocation.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// "Add Client": a client's location typed or pasted (a folder, an smb:// address, a BOINC
// computer's HOST:PORT), or one of its files picked with Browse. OK has the location checked
// off the main thread and closes only on a client; a refusal is said in the dialog, in one
// sentence, and the user may change the location and try again.
class TAddClientDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TAddClientDlg(QWidget* parent = nullptr);

    QLabel* LocationLabel;
    QLineEdit* LocationEdit;
    QLabel* HintLabel;
    QPushButton* BrowseButton;
    QLabel* CheckLabel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Picks a file starting in the given folder; an empty text when cancelled.
    std::function<QString(QWidget* parent, const QString& startFolder)> ChooseFile;
    // Whether a location is one of the clients listed already.
    std::function<bool(const QString& location)> Listed;
    // Looks at a typed location off the main thread; done then runs on the main thread.
    // cancelled turns true when the user gives up waiting (Cancel, or closing the dialog).
    std::function<void(const QString& typed, std::shared_ptr<std::atomic<bool>> cancelled,
                       std::function<void(LocationCheck)> done)>
        Check;

    // After OK: the client found.
    const LocationCheck& Checked() const { return m_checked; }
    bool Checking() const { return m_cancel != nullptr; }

    void BrowseButtonClick();
    void accept() override;
    void reject() override;

private:
    void Refuse(const QString& text);
    void EndCheck();

    LocationCheck m_checked;
    std::shared_ptr<std::atomic<bool>> m_cancel; // of the check under way, if any
};

#pragma once

#include "ClientSample.h"

#include <QDialog>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// "Edit Client Name": a client's name, directory and graph colour. The caller fills it, shows
// it modally and reads it back after OK.
class TOKRightDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TOKRightDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* NameEdit;
    QLabel* Label2;
    QLineEdit* PathEdit;
    QLabel* Label3;
    QPushButton* Button2;
    QPushButton* Button1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QFrame* Bevel1;

    TColor GraphColor = clNone;

    // Picks a file starting in the given folder; returns an empty text when cancelled.
    std::function<QString(QWidget* parent, const QString& startFolder)> ChooseFile;
    // Picks a colour; returns an invalid colour when cancelled.
    std::function<QColor(QWidget* parent)> ChooseColor;

    void Button1Click();
    void Button2Click();

    // Finds out, off the main thread, whether a directory holds a client; done(result) then runs
    // on the main thread. Set by the caller before the dialog is shown; without it OK closes the
    // dialog at once and nothing is checked.
    std::function<void(const QString& directory, std::function<void(bool)> done)> CheckDirectory;
    // The location the dialog was opened with: OK checks only a location that differs from it.
    QString OriginalPath;
    // After OK: whether PathEdit's location holds a client, when it was checked.
    std::optional<bool> PathHoldsClient;

    // OK with a new location waits for its check, with a busy cursor, while everything keeps
    // repainting; Cancel stops waiting for it.
    void accept() override;
    void reject() override;
    bool Checking() const { return m_checking; }

    // The file filter of both file dialogs.
    static QString FileFilter();
    // The platform's file-open dialog: the typed file need not exist, its folder must.
    static QString OpenFileDialog(QWidget* parent, const QString& startFolder);

private:
    void EndCheck();

    QColor m_lastColor = Qt::black;
    bool m_checking = false;
    unsigned m_check = 0; // the check whose answer is awaited; older answers are dropped
};

#pragma once

#include "BoincComputers.h"
#include "LoginKeyring.h"
#include "MainThreadDispatcher.h"
#include "NetworkShares.h"
#include "TLoginDlg.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

// Answers the network thread's questions for share logins on the main thread: first from the
// keyring, then by asking the user in a dialog that does not block the window. The network
// thread waits for the answer; if the window goes away first, it gets none.
class LoginPrompter : public QObject
{
    Q_OBJECT
public:
    // confirm asks a question with Yes and No (true for Yes).
    LoginPrompter(MainThreadLink mainThread, QWidget* window,
                  std::function<void(QWidget*, const QString&)> showMessage,
                  std::function<bool(QWidget*, const QString&)> confirm);

    // The prompt to hand to the network layer. Main thread.
    LoginPrompt Prompt();
    // The same for BOINC clients that refuse us: the keyring's password, then the user's.
    BoincComputers::PasswordPrompt BoincPrompt();

    // The dialog showing now, if any (for tests and for closing).
    TLoginDlg* OpenDialog() const { return m_dialog; }

    struct Request;

private:
    void Serve(const std::shared_ptr<Request>& request);
    void AskUser(const std::shared_ptr<Request>& request);
    void Remember(const QString& share, const NetworkLogin& login);
    // Says a note at most once while the program runs.
    void TellOnce(const QString& note);

    MainThreadLink m_mainThread;
    QPointer<QWidget> m_window;
    std::function<void(QWidget*, const QString&)> m_showMessage;
    std::function<bool(QWidget*, const QString&)> m_confirm;
    LoginKeyring m_keyring;
    QSet<QString> m_keyringAsked;
    QSet<QString> m_told;
    QHash<QString, QString> m_lastUser;
    QPointer<TLoginDlg> m_dialog;
};

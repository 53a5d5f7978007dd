#include "LoginPrompter.h"

#include "TLoginDlg.h"

#include <QApplication>

#include <future>

using namespace Qt::StringLiterals;

// One question of a reading thread. Answered once; dropped unanswered (the window closed), it
// answers that no login was given.
struct LoginPrompter::Request
{
    QString share; // smb://server/share, or boinc://host:port
    int attempt = 1;
    std::function<void(std::optional<NetworkLogin> login, bool fromKeyring)> done;
    bool answered = false;

    ~Request() { Answer(std::nullopt); }
    void Answer(const std::optional<NetworkLogin>& login, bool fromKeyring = false)
    {
        if (answered)
            return;
        answered = true;
        done(login, fromKeyring);
    }
};

LoginPrompter::LoginPrompter(MainThreadLink mainThread, QWidget* window,
                             std::function<void(QWidget*, const QString&)> showMessage,
                             std::function<bool(QWidget*, const QString&)> confirm)
    : QObject(window), m_mainThread(std::move(mainThread)), m_window(window),
      m_showMessage(std::move(showMessage)), m_confirm(std::move(confirm))
{
}

LoginPrompt LoginPrompter::Prompt()
{
    QPointer<LoginPrompter> self(this);
    MainThreadLink link = m_mainThread;
    return [self, link](const QString& server, const QString& share, int attempt) {
        auto request = std::make_shared<Request>();
        request->share =
            share.isEmpty() ? u"smb://"_s + server : u"smb://%1/%2"_s.arg(server, share);
        request->attempt = attempt;
        auto promise = std::make_shared<std::promise<std::optional<NetworkLogin>>>();
        std::future<std::optional<NetworkLogin>> answer = promise->get_future();
        request->done = [promise](std::optional<NetworkLogin> login, bool) {
            promise->set_value(std::move(login));
        };
        // Should the main thread drop the request, it answers no login: this thread never
        // waits for ever.
        link.Post([self, request = std::move(request)] {
            if (self)
                self->Serve(request);
        });
        return answer.get();
    };
}

BoincComputers::PasswordPrompt LoginPrompter::BoincPrompt()
{
    QPointer<LoginPrompter> self(this);
    MainThreadLink link = m_mainThread;
    return [self, link](const QString& computer, int attempt, const QString& note,
                        std::function<void(std::optional<BoincComputers::GivenPassword>)> answer) {
        auto request = std::make_shared<Request>();
        request->share = u"boinc://"_s + computer;
        request->attempt = attempt;
        request->done = [answer = std::move(answer)](std::optional<NetworkLogin> login,
                                                     bool fromKeyring) {
            if (login)
                answer(BoincComputers::GivenPassword{login->password.toUtf8(), fromKeyring});
            else
                answer(std::nullopt);
        };
        link.Post([self, request = std::move(request), note] {
            if (!self)
                return;
            self->TellOnce(note);
            self->Serve(request);
        });
    };
}

void LoginPrompter::TellOnce(const QString& note)
{
    if (note.isEmpty() || m_told.contains(note) || !m_window)
        return;
    m_told.insert(note);
    m_showMessage(m_window, note);
}

void LoginPrompter::Serve(const std::shared_ptr<Request>& request)
{
    const QString key = request->share.toLower();
    // The keyring's login is offered once per share; when the share refuses it, the user is asked.
    if (request->attempt == 1 && !m_keyringAsked.contains(key)) {
        m_keyringAsked.insert(key);
        QPointer<LoginPrompter> self(this);
        // Only an open keyring is read: a locked one would have the desktop ask to unlock it
        // before the user knows why, and a missing one keep the question waiting for a service
        // that never comes. The user is asked instead, and may choose to keep the login.
        m_keyring.Ready([self, request](LoginKeyring::Readiness readiness) {
            if (!self)
                return;
            if (readiness != LoginKeyring::Readiness::Ready) {
                self->AskUser(request);
                return;
            }
            self->m_keyring.Read(request->share,
                                 [self, request](const std::optional<NetworkLogin>& stored) {
                                     if (stored)
                                         request->Answer(stored, true);
                                     else if (self)
                                         self->AskUser(request);
                                 });
        });
        return;
    }
    AskUser(request);
}

void LoginPrompter::AskUser(const std::shared_ptr<Request>& request)
{
    if (!m_window)
        return;
    // Over the window the user is in (the search window, while it shows), but holding up none:
    // Stop and Cancel stay at hand, and every other share goes on being read meanwhile.
    QWidget* over = QApplication::activeModalWidget();
    auto* dialog = new TLoginDlg(request->share, request->attempt, over ? over : m_window.data());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->Prefill({m_lastUser.value(request->share.toLower()), QString(), QString()});
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog, request](int result) {
        if (result != QDialog::Accepted) {
            request->Answer(std::nullopt);
            return;
        }
        const NetworkLogin login = dialog->Login();
        m_lastUser.insert(request->share.toLower(), login.user);
        request->Answer(login);
        if (dialog->Remember())
            Remember(request->share, login);
    });
    dialog->show();
}

void LoginPrompter::Remember(const QString& share, const NetworkLogin& login)
{
    QPointer<LoginPrompter> self(this);
    // What will become of the login is said before any desktop prompt: a keyring that is
    // locked, or not made yet, is unlocked or made only if the user chooses to.
    m_keyring.Ready([self, share, login](LoginKeyring::Readiness readiness) {
        if (!self || !self->m_window)
            return;
        using Readiness = LoginKeyring::Readiness;
        const QString keptForNow =
            u"No keyring could keep the login, so Vantorel keeps it only until it closes."_s;
        switch (readiness) {
        case Readiness::Ready:
            break;
        case Readiness::NoKeyring:
            self->m_showMessage(self->m_window, keptForNow);
            return;
        case Readiness::Locked:
        case Readiness::NotMade:
            if (!self->m_confirm ||
                !self->m_confirm(
                    self->m_window,
                    (readiness == Readiness::Locked
                         ? u"The desktop's keyring is locked, so Vantorel keeps the login only "
                           u"until it closes. Unlock the keyring to keep it there?"_s
                         : u"The desktop has no keyring yet, so Vantorel keeps the login only "
                           u"until it closes. Make a keyring to keep it there?"_s)))
                return;
            break;
        }
        self->m_keyring.Write(share, login, [self, keptForNow](LoginKeyring::Outcome outcome) {
            // Every login the user asked to remember and the keyring did not keep is told: the
            // user expects it back at the next start.
            if (self && outcome != LoginKeyring::Outcome::Done && self->m_window)
                self->m_showMessage(self->m_window, keptForNow);
        });
    });
}

// Passwords of BOINC computers: this computer's own client's from its data folder, the user's
// from the prompt or the keyring, and a request that gives one only when the client asks.
#include "BoincComputer.h"

#include "PathExpansion.h"

#include <QHostAddress>
#include <QSysInfo>

using namespace Qt::StringLiterals;

BoincComputers::PasswordSource BoincComputers::ThisComputersPassword(QStringList dataDirs)
{
    return [dataDirs = std::move(dataDirs)](const QString& host, quint16) {
        LocalPassword local;
        const QHostAddress address(host);
        const bool here = address.isLoopback() ||
                          host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
                          host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
        if (!here)
            return local;
        for (const QString& dir : dataDirs) {
            const QString path = dir + u"/gui_rpc_auth.cfg"_s;
            const FileReadResult file = ReadWholeFile(path, 4096);
            if (file.status == FileReadResult::Ok) {
                local.password = file.data.split('\n').value(0).trimmed();
                return local;
            }
            if (local.unreadableFile.isEmpty() && file.status == FileReadResult::ReadError &&
                StampFile(path))
                local.unreadableFile = path;
        }
        return local;
    };
}

void BoincComputers::SetPasswordPrompt(PasswordPrompt prompt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_prompt = std::move(prompt);
}

void BoincComputers::ForgetRefusal(const QString& location)
{
    const std::optional<BoincSlot> slot = BoincSlot::ComputerOf(location);
    if (!slot)
        return;
    const std::shared_ptr<Computer> computer = ComputerOf(*slot);
    std::lock_guard<std::mutex> lock(computer->passwordMutex);
    if (computer->password == Computer::Password::Refused) {
        computer->password = Computer::Password::None;
        computer->answered = true;
        computer->passwordChanged.notify_all();
    }
}

bool BoincComputers::WrongPassword(const std::shared_ptr<Computer>& computer)
{
    std::lock_guard<std::mutex> lock(computer->passwordMutex);
    return computer->wrong;
}

bool BoincComputers::AwaitPassword(const std::shared_ptr<Computer>& computer,
                                   const std::function<bool()>& cancelled)
{
    std::unique_lock<std::mutex> lock(computer->passwordMutex);
    while (computer->password == Computer::Password::Asking) {
        if (cancelled && cancelled())
            return false;
        computer->passwordChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
    return computer->password == Computer::Password::Given;
}

// A client answers readings from this computer without a password: one is given only when the
// client asks for it, so that another client here with a password of its own is not refused.
std::optional<QByteArray> BoincComputers::Ask(const std::shared_ptr<Computer>& computer,
                                              const BoincSlot& slot, const QByteArray& request,
                                              QString& failure, BoincConnection::Failure* kind)
{
    QByteArray password;
    {
        std::lock_guard<std::mutex> lock(computer->passwordMutex);
        if (computer->password == Computer::Password::Given)
            password = computer->given.password;
    }
    BoincConnection::Failure refusal = BoincConnection::Failure::None;
    std::optional<QByteArray> reply =
        computer->connection.Request(request, password, Timeout, &refusal);
    if (kind)
        *kind = refusal;
    if (reply || refusal != BoincConnection::Failure::WrongPassword)
        return reply;
    QString note;
    if (password.isEmpty() && m_password) {
        const LocalPassword local = m_password(slot.host, slot.port);
        if (!local.password.isEmpty()) {
            reply = computer->connection.Request(request, local.password, Timeout, &refusal);
            if (kind)
                *kind = refusal;
            if (reply || refusal != BoincConnection::Failure::WrongPassword)
                return reply;
        }
        if (!local.unreadableFile.isEmpty())
            note = u"Vantorel may not read %1, where this computer's BOINC client keeps its "
                   u"password. Members of the boinc group may: add your user to it (sudo adduser "
                   u"$USER boinc) and log in again."_s.arg(local.unreadableFile);
    }
    failure = Refused(computer, password, note);
    return std::nullopt;
}

// The client refused the password given (empty: none). Asks for one when the user may be
// asked, and says why the reading failed.
QString BoincComputers::Refused(const std::shared_ptr<Computer>& computer,
                                const QByteArray& refused, const QString& note)
{
    using Password = Computer::Password;
    std::unique_lock<std::mutex> lock(computer->passwordMutex);
    if (computer->password == Password::Given && computer->given.password == refused) {
        // The keyring's password may be out of date: the user is asked once more.
        const bool fromKeyring = computer->given.fromKeyring;
        computer->password = fromKeyring ? Password::None : Password::Refused;
        computer->wrong = !fromKeyring;
    }
    PasswordPrompt prompt;
    int attempt = 1;
    if (computer->password == Password::None) {
        {
            std::lock_guard<std::mutex> promptLock(m_mutex);
            prompt = m_prompt;
        }
        if (prompt) {
            attempt = computer->given.fromKeyring ? 2 : 1;
            computer->password = Password::Asking;
        }
    }
    const Password state = computer->password;
    const bool wrong = computer->wrong;
    lock.unlock();
    if (prompt) {
        std::weak_ptr<Computer> weak = computer;
        prompt(computer->name, attempt, note, [weak](std::optional<GivenPassword> answer) {
            const std::shared_ptr<Computer> asked = weak.lock();
            if (!asked)
                return;
            std::lock_guard<std::mutex> answerLock(asked->passwordMutex);
            if (asked->password != Password::Asking)
                return;
            asked->password = answer ? Password::Given : Password::Refused;
            asked->given = answer.value_or(GivenPassword());
            asked->wrong = false;
            asked->answered = true;
            asked->passwordChanged.notify_all();
        });
    }
    if (state == Password::Asking)
        return u"The BOINC client at %1 asks for its password."_s.arg(computer->name);
    if (wrong)
        return u"Wrong password for the BOINC client at %1."_s.arg(computer->name);
    return u"The BOINC client at %1 needs its password."_s.arg(computer->name);
}

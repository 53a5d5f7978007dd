#pragma once

#include "BoincConnection.h"
#include "BoincReply.h"
#include "DirectoryListing.h"
#include "TextFileReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A task slot of a BOINC client reached over its GUI RPC port: boinc://HOST[:PORT]/slot/N/.
struct BoincSlot
{
    static constexpr quint16 DefaultPort = 31416;
    QString host;
    quint16 port = DefaultPort;
    int slot = 0;

    // The slot a location names, with any file name after its final '/'; nullopt when the
    // location is not of that shape.
    static std::optional<BoincSlot> Of(const QString& location);
    // The computer a boinc:// location names (slot 0), and in rest what follows "HOST:PORT/".
    static std::optional<BoincSlot> ComputerOf(const QString& location, QString* rest = nullptr);
    // "boinc://HOST:PORT/slot/N/".
    QString Location() const;
    // The location a slot's location, as earlier versions kept it, is watched as: its
    // computer's, "boinc://HOST:PORT/". Any other location is watched as it is.
    static QString WatchedLocation(const QString& location);
    QString Computer() const { return host + u':' + QString::number(port); }
    // "HOST:PORT" as a location holds it: an IPv6 address in brackets.
    QString Authority() const;
};

// One reading of a BOINC computer: every task it holds, those it reported lately, how it stands
// and its projects' names.
struct BoincComputerReading
{
    enum class Failure
    {
        None,
        NoAnswer,        // nothing listens, or nothing came back within the time limit
        PasswordRefused, // it wants a password not given, or refused the one given
        BadReply         // it answered, but not as a BOINC client does
    };
    Failure failure = Failure::None;
    QString failureText; // for the user, when known
    std::vector<BoincTask> tasks;
    std::vector<BoincOldResult> oldResults;
    BoincStatus status;
    QHash<QString, QString> projectNames; // by master URL, as far as known
    bool Answered() const { return failure == Failure::None; }
};

// What a look at a BOINC computer the user named found: whether it is a BOINC client that lets
// us read it, and the name it gives itself.
struct BoincComputerCheck
{
    BoincComputerReading::Failure failure = BoincComputerReading::Failure::None;
    QString text;     // why not, in one sentence for the user
    QString hostName; // the client's own name for its computer
    bool Answered() const { return failure == BoincComputerReading::Failure::None; }
};

// The BOINC clients the program reads: one connection per computer, shared by all its slots'
// samplers and reused from pass to pass. A reading of a slot is made to look like the slot's own
// boinc_task_state.xml, so that the sampler reads it as it reads a slot's folder; a slot without
// a task has no such file. Safe to call from any thread; a silent computer holds up only the
// readings of its own slots.
class BoincComputers
{
public:
    // What this computer's own BOINC client's data directory says of its password.
    struct LocalPassword
    {
        QByteArray password;    // empty when none could be read
        QString unreadableFile; // the password file, when it is there but the user may not read it
    };
    // The password a host's client keeps on this computer; nothing for another computer's.
    using PasswordSource = std::function<LocalPassword(const QString& host, quint16 port)>;

    // A password the user gave, or the keyring kept for them.
    struct GivenPassword
    {
        QByteArray password;
        bool fromKeyring = false; // refused, the user may still be asked
    };
    // Asks for the password of the client at computer ("HOST:PORT") once it has refused us.
    // Called on a reading thread, it must not wait for the user: answer is called later, from
    // any thread, with the password or with none when the user gave none. attempt is 1, or 2
    // after the keyring's password was refused. note, when not empty, is to be told the user.
    using PasswordPrompt =
        std::function<void(const QString& computer, int attempt, const QString& note,
                           std::function<void(std::optional<GivenPassword>)> answer)>;

    explicit BoincComputers(PasswordSource password = nullptr);

    // The password of this computer's own BOINC client, for a host that names this computer:
    // the first line of gui_rpc_auth.cfg in the first of dataDirs that holds one. Nothing for
    // any other host. The password is never logged or shown.
    static PasswordSource ThisComputersPassword(QStringList dataDirs = {
                                                    QStringLiteral("/var/lib/boinc-client"),
                                                    QStringLiteral("/var/lib/boinc")});
    ~BoincComputers();

    void SetPasswordPrompt(PasswordPrompt prompt);
    // The client a location names may be asked for its password again, after the user gave up
    // on it or gave a wrong one.
    void ForgetRefusal(const QString& location);

    // Reads the computer a boinc:// location names: get_results; get_old_results only when a
    // task left the list before it was seen to end; get_cc_status while computing is
    // suspended, when a task's process is, and every StatusFresh; get_project_status only when
    // a project is new to it or hourly; the client's state only to name the application of a
    // work unit not seen before. At most one request of each a reading, and never anything
    // that makes the client walk its disk.
    BoincComputerReading ReadComputer(const QString& location);
    static constexpr std::chrono::minutes ProjectsFresh{60};
    static constexpr std::chrono::seconds StatusFresh{30};

    // Reads "…/slot/N/boinc_task_state.xml" of a boinc:// location; any other file is missing.
    FileReadResult ReadFile(const QString& path);
    // Lists a client as a folder, so that a search finds the computer: "boinc://HOST:PORT/"
    // holds a boinc_task_state.xml. Null when the client cannot be read; refused then says
    // whether that was for want of its password, and failureText why, in words. With
    // cancelled, a client that asks for its password is waited for until the user answers or
    // cancelled() turns true.
    std::unique_ptr<DirectoryListing> OpenDirectory(const QString& path, bool* refused = nullptr,
                                                    QString* failureText = nullptr,
                                                    const std::function<bool()>& cancelled = {});
    // Looks at the computer a boinc:// location names: that a BOINC client answers there, lets
    // us in (asking for its password when it wants one, and waiting for the user's answer
    // until cancelled() turns true) and what it calls its computer. Blocks; any thread.
    BoincComputerCheck Check(const QString& location, const std::function<bool()>& cancelled = {});
    static constexpr std::chrono::milliseconds GreetingTimeout{5000};

    static constexpr std::chrono::milliseconds Timeout{10000};
    // Readings of one computer's slots within this time share one request.
    static constexpr std::chrono::milliseconds Fresh{1500};

private:
    struct Computer;
    std::shared_ptr<Computer> ComputerOf(const BoincSlot& slot);
    // The computer's tasks, asked for afresh when the last answer is no longer fresh; none when
    // it could not be read, and then failure says why, when that is known.
    std::optional<std::vector<BoincTask>> Tasks(const BoincSlot& slot, QString* failure);
    std::optional<QByteArray> Ask(const std::shared_ptr<Computer>& computer, const BoincSlot& slot,
                                  const QByteArray& request, QString& failure,
                                  BoincConnection::Failure* kind = nullptr);
    // Names the applications of tasks, asking the client only for work units not seen before.
    void NameApplications(const std::shared_ptr<Computer>& computer, const BoincSlot& slot,
                          std::vector<BoincTask>& tasks);
    // Ask, with the computer's connection taken for the request.
    std::optional<QByteArray> AskAlone(const std::shared_ptr<Computer>& computer,
                                       const BoincSlot& slot, const QByteArray& request,
                                       QString& failure, BoincConnection::Failure* kind);
    // Whether the user's own password was the one refused last.
    static bool WrongPassword(const std::shared_ptr<Computer>& computer);
    // Waits while the user is asked for the computer's password; whether one was given.
    bool AwaitPassword(const std::shared_ptr<Computer>& computer,
                       const std::function<bool()>& cancelled);
    QString Refused(const std::shared_ptr<Computer>& computer, const QByteArray& refused,
                    const QString& note);

    PasswordSource m_password;
    PasswordPrompt m_prompt; // set before the first reading
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Computer>> m_computers;
};

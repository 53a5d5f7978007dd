#include "BoincComputers.h"

#include "BoincConnection.h"
#include "BoincReply.h"
#include "PathExpansion.h"
#include "ProcessMemory.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>

using namespace Qt::StringLiterals;

namespace {
const QLatin1String Scheme("boinc://");
// What a busy slot's folder holds: the running task's state.
const QLatin1String SlotFile("boinc_task_state.xml");

// The task as the slot's own state file would hold it.
QByteArray TaskStateText(const BoincTask& task)
{
    return "<active_task>\n<project_master_url>" + task.projectUrl.toHtmlEscaped().toUtf8() +
           "</project_master_url>\n<app_name>" + task.application.toHtmlEscaped().toUtf8() +
           "</app_name>\n<result_name>" + task.name.toHtmlEscaped().toUtf8() +
           "</result_name>\n<report_deadline>" + QByteArray::number(task.reportDeadline, 'f', 0) +
           "</report_deadline>\n<fraction_done>" + QByteArray::number(task.fractionDone, 'f', 6) +
           "</fraction_done>\n<checkpoint_cpu_time>" +
           QByteArray::number(task.currentCpuTime, 'f', 6) +
           "</checkpoint_cpu_time>\n</active_task>\n";
}
} // namespace

std::optional<BoincSlot> BoincSlot::ComputerOf(const QString& location, QString* rest)
{
    if (!IsBoincPath(location))
        return std::nullopt;
    const QString after = location.mid(Scheme.size());
    const qsizetype slash = after.indexOf(u'/');
    if (slash <= 0)
        return std::nullopt;
    const QUrl authority(u"//"_s + after.left(slash));
    if (!authority.isValid() || authority.host().isEmpty())
        return std::nullopt;
    BoincSlot found;
    found.host = authority.host();
    found.port = quint16(authority.port(DefaultPort));
    if (rest)
        *rest = after.mid(slash + 1);
    return found;
}

std::optional<BoincSlot> BoincSlot::Of(const QString& location)
{
    QString rest;
    std::optional<BoincSlot> found = ComputerOf(location, &rest);
    const QStringList parts = rest.split(u'/');
    if (!found || parts.size() < 2 || parts[0] != u"slot"_s)
        return std::nullopt;
    bool number = false;
    const int slot = parts[1].toInt(&number);
    if (!number || slot < 0 || parts[1] != QString::number(slot))
        return std::nullopt;
    found->slot = slot;
    return found;
}

QString BoincSlot::Authority() const
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString BoincSlot::Location() const
{
    return Scheme + Authority() + u"/slot/"_s + QString::number(slot) + u'/';
}

struct BoincComputers::Computer
{
    explicit Computer(const BoincSlot& slot)
        : connection(slot.host, slot.port), name(slot.Computer())
    {
    }
    std::mutex mutex; // one request at a time on the connection
    BoincConnection connection;
    const QString name;
    std::optional<std::vector<BoincTask>> tasks; // none when the last request failed
    QHash<QString, QString> applications;        // of each work unit, as far as known
    QHash<QString, QString> projectNames;        // by master URL
    std::chrono::steady_clock::time_point projectsFetched;
    // Of the last reading: the tasks not yet ended, and the client's status and when asked.
    QSet<QString> openTasks;
    std::optional<BoincStatus> status;
    std::chrono::steady_clock::time_point statusFetched;
    QString failure; // why, when known
    std::chrono::steady_clock::time_point fetched;
    bool asked = false;

    // The password, apart from the connection: the user's answer comes while a request may
    // hold the connection for seconds.
    enum class Password
    {
        None,    // none given; the client has not refused us, or may be asked
        Asking,  // the user is being asked
        Given,   // given by the user or the keyring
        Refused, // the user gave none, or a wrong one: asked again only on the user's request
    };
    std::mutex passwordMutex;
    std::condition_variable passwordChanged; // an answer came, or the user may be asked again
    Password password = Password::None;
    GivenPassword given;
    bool wrong = false;                // Refused because the client refused the user's password
    std::atomic<bool> answered{false}; // an answer came: the next reading asks afresh
};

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

BoincComputers::BoincComputers(PasswordSource password) : m_password(std::move(password)) {}

BoincComputers::~BoincComputers() = default;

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

std::optional<QByteArray> BoincComputers::AskAlone(const std::shared_ptr<Computer>& computer,
                                                   const BoincSlot& slot, const QByteArray& request,
                                                   QString& failure, BoincConnection::Failure* kind)
{
    std::lock_guard<std::mutex> lock(computer->mutex);
    return Ask(computer, slot, request, failure, kind);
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

std::shared_ptr<BoincComputers::Computer> BoincComputers::ComputerOf(const BoincSlot& slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<Computer>& computer = m_computers[slot.Computer().toCaseFolded()];
    if (!computer)
        computer = std::make_shared<Computer>(slot);
    return computer;
}

namespace {
const QByteArray ActiveResults = "<get_results>\n<active_only>1</active_only>\n</get_results>";
const QByteArray AllResults = "<get_results/>";
} // namespace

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

void BoincComputers::NameApplications(const std::shared_ptr<Computer>& computer,
                                      const BoincSlot& slot, std::vector<BoincTask>& tasks)
{
    const auto known = [&](const BoincTask& task) {
        return task.workUnit.isEmpty() || computer->applications.contains(task.workUnit);
    };
    if (!std::all_of(tasks.begin(), tasks.end(), known)) {
        // The whole state of a client is large: it is asked for only to name a new task's
        // application, which the tasks' list does not.
        QString failure;
        const std::optional<QByteArray> reply = Ask(computer, slot, "<get_state/>", failure);
        const QHash<QString, QString> applications =
            reply ? BoincReply::Applications(*reply).value_or(QHash<QString, QString>())
                  : QHash<QString, QString>();
        // Only the work units at hand are kept, so the list does not grow with every task
        // done; one the answer did not name stays unnamed, not asked for at every reading.
        QHash<QString, QString> kept;
        for (const BoincTask& task : tasks)
            kept.insert(task.workUnit, known(task) ? computer->applications.value(task.workUnit)
                                                   : applications.value(task.workUnit));
        computer->applications = std::move(kept);
    }
    for (BoincTask& task : tasks)
        task.application = computer->applications.value(task.workUnit);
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

std::optional<std::vector<BoincTask>> BoincComputers::Tasks(const BoincSlot& slot, QString* failure)
{
    const std::shared_ptr<Computer> computer = ComputerOf(slot);
    std::lock_guard<std::mutex> lock(computer->mutex);
    const auto giveBack = qScopeGuard([&] {
        if (computer->connection.TakeLargeReceived())
            GiveBackFreedMemory();
    });
    const auto now = std::chrono::steady_clock::now();
    // A failed request is fresh too: the other slots of a computer that did not answer are not
    // made to wait for it again one after another.
    if (!computer->asked || now - computer->fetched > Fresh || computer->answered.exchange(false)) {
        computer->failure.clear();
        const std::optional<QByteArray> reply =
            Ask(computer, slot, ActiveResults, computer->failure);
        computer->tasks = reply ? BoincReply::Results(*reply) : std::nullopt;
        if (computer->tasks)
            NameApplications(computer, slot, *computer->tasks);
        computer->fetched = std::chrono::steady_clock::now();
        computer->asked = true;
    }
    if (failure)
        *failure = computer->failure;
    return computer->tasks;
}

namespace {
BoincComputerReading::Failure FailureOf(BoincConnection::Failure failure)
{
    switch (failure) {
    case BoincConnection::Failure::WrongPassword:
        return BoincComputerReading::Failure::PasswordRefused;
    case BoincConnection::Failure::BadReply:
        return BoincComputerReading::Failure::BadReply;
    default:
        return BoincComputerReading::Failure::NoAnswer;
    }
}
} // namespace

BoincComputerReading BoincComputers::ReadComputer(const QString& location)
{
    BoincComputerReading reading;
    const std::optional<BoincSlot> slot = BoincSlot::ComputerOf(location);
    if (!slot) {
        reading.failure = BoincComputerReading::Failure::NoAnswer;
        return reading;
    }
    const std::shared_ptr<Computer> computer = ComputerOf(*slot);
    std::lock_guard<std::mutex> lock(computer->mutex);
    // Once this reading's replies are freed: a large one's memory goes back to the system.
    const auto giveBack = qScopeGuard([&] {
        if (computer->connection.TakeLargeReceived())
            GiveBackFreedMemory();
    });
    computer->answered = false;
    // Each request's failure is the reading's: a client that answers one request and not the
    // next is not answering as a whole, and half a reading would tell of tasks that left.
    const auto ask = [&](const QByteArray& request) -> std::optional<QByteArray> {
        BoincConnection::Failure kind = BoincConnection::Failure::None;
        std::optional<QByteArray> reply = Ask(computer, *slot, request, reading.failureText, &kind);
        if (!reply)
            reading.failure = FailureOf(kind);
        return reply;
    };
    const auto bad = [&] {
        reading.failure = BoincComputerReading::Failure::BadReply;
        reading.failureText =
            u"The BOINC client at %1 answered in a way no BOINC client does."_s.arg(computer->name);
        // The next request starts afresh, on a new connection.
        computer->connection.Close();
        return reading;
    };
    std::optional<QByteArray> reply = ask(AllResults);
    if (!reply)
        return reading;
    std::optional<std::vector<BoincTask>> tasks = BoincReply::Results(*reply);
    if (!tasks)
        return bad();
    const auto now = std::chrono::steady_clock::now();
    // The tasks reported since the last reading are the only ones the client's list of the
    // last hour can add: it is asked for only when a task left before it was seen to end.
    QSet<QString> open;
    bool suspendedProcess = false;
    for (const BoincTask& task : *tasks) {
        const QString key = BoincTaskKey(task.projectUrl, task.name);
        if (task.state <= BoincTask::Downloaded)
            open.insert(key);
        computer->openTasks.remove(key);
        suspendedProcess = suspendedProcess || task.activeTaskState == BoincTask::ProcessSuspended;
    }
    // A first reading cannot tell what left: what ended while nobody watched is asked too.
    const bool first = !computer->status;
    std::vector<BoincOldResult> old;
    if (first || !computer->openTasks.isEmpty()) {
        if (!(reply = ask("<get_old_results/>")))
            return reading;
        std::optional<std::vector<BoincOldResult>> found = BoincReply::OldResults(*reply);
        if (!found)
            return bad();
        old = std::move(*found);
    }
    // The client's status changes what its tasks show: a computer that suspends computing
    // suspends their processes. It is asked for then, while it says computing is suspended,
    // and at least every StatusFresh.
    if (first || computer->status->taskSuspendReason != 0 || suspendedProcess ||
        now - computer->statusFetched > StatusFresh) {
        if (!(reply = ask("<get_cc_status/>")))
            return reading;
        computer->status = BoincReply::Status(*reply);
        if (!computer->status)
            return bad();
        computer->statusFetched = now;
    }
    computer->openTasks = std::move(open);
    const BoincStatus* status = &*computer->status;
    const bool newProject = std::any_of(tasks->begin(), tasks->end(), [&](const BoincTask& task) {
        return !computer->projectNames.contains(task.projectUrl);
    });
    if (newProject || now - computer->projectsFetched > ProjectsFresh) {
        // A project's name is only for showing: a client that will not tell it keeps its
        // tasks' readings, named by their projects' addresses.
        QString ignored;
        if (const std::optional<QByteArray> projects =
                Ask(computer, *slot, "<get_project_status/>", ignored)) {
            if (const auto found = BoincReply::Projects(*projects)) {
                computer->projectNames.clear();
                for (const BoincProject& project : *found)
                    computer->projectNames.insert(project.url, project.name);
            }
        }
        // Projects the answer did not name are not asked for again before the hour is out.
        for (const BoincTask& task : *tasks)
            if (!computer->projectNames.contains(task.projectUrl))
                computer->projectNames.insert(task.projectUrl, QString());
        computer->projectsFetched = now;
    }
    NameApplications(computer, *slot, *tasks);
    reading.tasks = std::move(*tasks);
    reading.oldResults = std::move(old);
    reading.status = *status;
    reading.projectNames = computer->projectNames;
    reading.failureText.clear();
    return reading;
}

FileReadResult BoincComputers::ReadFile(const QString& path)
{
    FileReadResult result;
    result.status = FileReadResult::Missing;
    const std::optional<BoincSlot> slot = BoincSlot::Of(path);
    if (!slot || !path.endsWith(u'/' + SlotFile))
        return result;
    const std::optional<std::vector<BoincTask>> tasks = Tasks(*slot, &result.failure);
    if (!tasks) {
        result.status = FileReadResult::ReadError;
        return result;
    }
    for (const BoincTask& task : *tasks) {
        if (task.slot == slot->slot) {
            result.status = FileReadResult::Ok;
            result.data = TaskStateText(task);
            return result;
        }
    }
    return result;
}

namespace {
// A listing of entries known beforehand.
class EntryListing : public DirectoryListing
{
public:
    explicit EntryListing(std::vector<DirectoryEntry> entries) : m_entries(std::move(entries)) {}
    bool Next(DirectoryEntry* entry) override
    {
        if (m_next >= m_entries.size())
            return false;
        *entry = m_entries[m_next++];
        return true;
    }

private:
    std::vector<DirectoryEntry> m_entries;
    size_t m_next = 0;
};
} // namespace

std::unique_ptr<DirectoryListing>
BoincComputers::OpenDirectory(const QString& path, bool* refused, QString* failureText,
                              const std::function<bool()>& cancelled)
{
    QString rest;
    const std::optional<BoincSlot> computer = BoincSlot::ComputerOf(path, &rest);
    if (refused)
        *refused = false;
    if (!computer || !rest.isEmpty())
        return nullptr;
    QString failure;
    std::optional<std::vector<BoincTask>> tasks = Tasks(*computer, &failure);
    // A walk that met a client asking for its password goes on once the user has answered.
    while (!tasks && !failure.isEmpty() && cancelled &&
           AwaitPassword(ComputerOf(*computer), cancelled))
        tasks = Tasks(*computer, &failure);
    if (!tasks) {
        if (refused)
            *refused = !failure.isEmpty();
        if (failureText)
            *failureText = failure;
        return nullptr;
    }
    // The computer is the client: it holds the file a search looks for, busy or not.
    return std::make_unique<EntryListing>(std::vector<DirectoryEntry>{{SlotFile, false}});
}

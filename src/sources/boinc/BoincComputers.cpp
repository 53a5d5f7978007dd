#include "BoincComputers.h"

#include "BoincComputer.h"
#include "BoincConnection.h"
#include "BoincReply.h"
#include "ProcessMemory.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <condition_variable>

using namespace Qt::StringLiterals;

BoincComputers::BoincComputers(PasswordSource password) : m_password(std::move(password)) {}

BoincComputers::~BoincComputers() = default;

std::optional<QByteArray> BoincComputers::AskAlone(const std::shared_ptr<Computer>& computer,
                                                   const BoincSlot& slot, const QByteArray& request,
                                                   QString& failure, BoincConnection::Failure* kind)
{
    std::lock_guard<std::mutex> lock(computer->mutex);
    return Ask(computer, slot, request, failure, kind);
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

/*
 * Turns one reading of a BOINC client into views of its tasks, the task ends not told before, and
 * the reasons computing is suspended. Take drives it: for a listed task it copies the figures,
 * lets Describe settle the state and its words, then lets AtRisk judge the deadline from that
 * view. One set of keys, carried from reading to reading, is shared by current tasks and old
 * results, so an end told from one list is not repeated from the other. Ends known from earlier
 * have to be in that set before the first reading, or they are told again.
 */
#include "BoincTaskBook.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The client's exit codes for a task it did not let end by itself.
constexpr int ExitAbortedByClient = 194;
constexpr int ExitUnstartedLate = 200;
constexpr int ExitAbortedByProject = 202;
constexpr int ExitAbortedViaGui = 203;
// CPU throttling suspends a task for moments at a time: it is still running.
constexpr unsigned ThrottleReason = 64;
// The bit that BoincSuspendReasonWords words as "user request"; Take sets it itself when the task
// mode is never.
constexpr unsigned UserRequestReason = 4;
constexpr int TaskModeNever = 3;

// Status 194 has no case of its own: it gets the plain word, as does an unlisted status.
QString AbortWords(int exitStatus)
{
    switch (exitStatus) {
    case ExitAbortedViaGui:
        return u"Aborted by user"_s;
    case ExitAbortedByProject:
        return u"Aborted by project"_s;
    case ExitUnstartedLate:
        return u"Aborted: not started by deadline"_s;
    default:
        return u"Aborted"_s;
    }
}

// The first match wins. The states in the switch decide by themselves; the others go on to the
// suspension and scheduling tests, so an uploading task is not shown as suspended while the client
// is.
void Describe(BoincTaskView& view, const BoincTask& task, unsigned suspendReasons)
{
    switch (task.state) {
    case BoincTask::New:
        view.state = BoincTaskState::New;
        view.stateWords = u"New"_s;
        return;
    case BoincTask::Downloading:
        view.state = BoincTaskState::Downloading;
        view.stateWords = u"Downloading"_s;
        return;
    case BoincTask::ComputeError:
        view.state = BoincTaskState::Error;
        view.stateWords = u"Error: exit status %1"_s.arg(task.exitStatus);
        return;
    case BoincTask::Uploading:
        // Its files still to go once the client gave up sending them: as good as failed.
        view.state = task.readyToReport ? BoincTaskState::UploadFailed : BoincTaskState::Uploading;
        view.stateWords = task.readyToReport ? u"Upload failed"_s : u"Uploading"_s;
        return;
    case BoincTask::Uploaded:
        view.state = BoincTaskState::ReadyToReport;
        view.stateWords = u"Ready to report"_s;
        return;
    case BoincTask::Aborted:
        view.state = BoincTaskState::Aborted;
        view.stateWords = AbortWords(task.exitStatus);
        return;
    case BoincTask::UploadFailed:
        view.state = BoincTaskState::UploadFailed;
        view.stateWords = u"Upload failed"_s;
        return;
    default:
        break;
    }
    // Tested before the client's reasons, so a task its user suspended keeps saying so while the
    // whole client is suspended too.
    if (task.projectSuspendedViaGui || task.suspendedViaGui) {
        view.state = BoincTaskState::SuspendedByUser;
        view.stateWords =
            task.projectSuspendedViaGui ? u"Project suspended by user"_s : u"Suspended by user"_s;
    } else if (const unsigned reasons = suspendReasons & ~ThrottleReason) {
        view.state = BoincTaskState::SuspendedByClient;
        view.stateWords = u"Suspended: "_s + BoincSuspendReasonWords(reasons);
    } else if (task.activeTaskState == BoincTask::ProcessExecuting ||
               task.schedulerState == BoincTask::SchedulerScheduled) {
        // Either sign is enough: a process that executes, or a scheduler that has given the task
        // its turn.
        view.state = BoincTaskState::Running;
        view.stateWords = u"Running"_s;
    } else if (task.activeTaskState != BoincTask::NoProcess &&
               task.schedulerState == BoincTask::SchedulerPreempted) {
        view.state = BoincTaskState::WaitingToRun;
        view.stateWords = u"Waiting to run"_s;
    } else {
        // Also takes a preempted task without a process: with nothing begun in memory it is ready,
        // not waiting.
        view.state = BoincTaskState::ReadyToStart;
        view.stateWords = u"Ready to start"_s;
    }
}

// Needs view.state already settled, since Ended reads it. An unknown deadline (0) is never at
// risk.
bool AtRisk(const BoincTaskView& view, double now)
{
    if (view.deadline <= 0 || view.Ended())
        return false;
    // At the rate observed once there is one; before, the client's own estimate.
    const double remaining = view.fraction > 0 && view.elapsedSeconds > 0
                                 ? view.elapsedSeconds * (1 - view.fraction) / view.fraction
                                 : view.estimatedRemaining;
    // With 3600 s elapsed at fraction 0.25, 3600 * 0.75 / 0.25 leaves 10800 s: at risk when the
    // deadline is less than three hours away. The test for a fraction above 0 also keeps the
    // division from dividing by zero.
    return now + remaining > view.deadline;
}
} // namespace

// Coarser than the state: both suspensions share one label, and a failed upload counts as an
// error.
QString BoincStateLabel(BoincTaskState state)
{
    switch (state) {
    case BoincTaskState::New:
        return u"new"_s;
    case BoincTaskState::Downloading:
        return u"downloading"_s;
    case BoincTaskState::ReadyToStart:
        return u"ready_to_start"_s;
    case BoincTaskState::Running:
        return u"running"_s;
    case BoincTaskState::WaitingToRun:
        return u"waiting_to_run"_s;
    case BoincTaskState::SuspendedByUser:
    case BoincTaskState::SuspendedByClient:
        return u"suspended"_s;
    case BoincTaskState::Uploading:
        return u"uploading"_s;
    case BoincTaskState::ReadyToReport:
        return u"ready_to_report"_s;
    case BoincTaskState::Error:
    case BoincTaskState::UploadFailed:
        return u"error"_s;
    case BoincTaskState::Aborted:
        return u"aborted"_s;
    }
    return QString();
}

QString BoincSuspendReasonWords(unsigned reasons)
{
    // The order here is the order of the words in the text.
    static const std::pair<unsigned, const char16_t*> Words[] = {
        {1, u"on batteries"},
        {2, u"user active"},
        {4, u"user request"},
        {8, u"time of day"},
        {16, u"benchmarks"},
        {32, u"disk space"},
        {64, u"CPU throttled"},
        {128, u"no recent input"},
        {256, u"initial delay"},
        {512, u"an exclusive application runs"},
        {1024, u"CPU busy"},
        {2048, u"network bandwidth"},
        {4096, u"too hot"},
        {8192, u"configuration"},
        {16384, u"running on batteries is off"},
        {32768, u"no work"},
        {65536, u"waiting for the CPU"},
        {131072, u"not enough memory"},
    };
    QStringList words;
    unsigned told = 0;
    for (const auto& [bit, word] : Words) {
        if (reasons & bit) {
            words << QString::fromUtf16(word);
            told |= bit;
        }
    }
    // Bits without words are still shown, as one number: 262145 gives "on batteries, reason
    // 262144". No bits at all give an empty text.
    if (reasons & ~told)
        words << u"reason %1"_s.arg(reasons & ~told);
    return words.join(u", "_s);
}

// Uploading counts as ended because the computing is over; Take then tells the end without waiting
// for the upload.
bool BoincTaskView::Ended() const
{
    switch (state) {
    case BoincTaskState::Uploading:
    case BoincTaskState::ReadyToReport:
    case BoincTaskState::Error:
    case BoincTaskState::UploadFailed:
    case BoincTaskState::Aborted:
        return true;
    default:
        return false;
    }
}

BoincTaskOutcome BoincTaskBook::OutcomeOfExit(int exitStatus)
{
    switch (exitStatus) {
    case 0:
        return BoincTaskOutcome::Finished;
    case ExitAbortedByClient:
    case ExitUnstartedLate:
    case ExitAbortedByProject:
    case ExitAbortedViaGui:
        return BoincTaskOutcome::Aborted;
    default:
        return BoincTaskOutcome::Error;
    }
}

// Expects a reading that answered: empty lists from a failed one would empty the set of told keys,
// and the same ends would be told again later.
BoincComputerUpdate BoincTaskBook::Take(const BoincComputerReading& reading, double now)
{
    BoincComputerUpdate update;
    update.suspendReasons = reading.status.taskSuspendReason & ~ThrottleReason;
    // The mode adds its reason to those reported: reason 1 with mode never gives 5, "on batteries,
    // user request".
    if (reading.status.taskMode == TaskModeNever)
        update.suspendReasons |= UserRequestReason;
    const auto projectOf = [&](const QString& url) {
        const QString name = reading.projectNames.value(url);
        return name.isEmpty() ? url : name;
    };
    QSet<QString> present;
    present.reserve(qsizetype(reading.tasks.size() + reading.oldResults.size()));
    bool work = false;
    for (const BoincTask& task : reading.tasks) {
        BoincTaskView view;
        view.key = KeyOf(task.projectUrl, task.name);
        view.name = task.name;
        view.projectUrl = task.projectUrl;
        view.project = projectOf(task.projectUrl);
        view.application = task.application;
        view.slot = task.slot;
        view.exitStatus = task.exitStatus;
        view.fraction = task.fractionDone;
        // Relies on the numeric order of the client's states: those above Downloaded are past
        // computing. A final figure of 0 falls back to the running one.
        const bool ended = task.state > BoincTask::Downloaded;
        view.cpuSeconds = ended && task.finalCpuTime > 0 ? task.finalCpuTime : task.currentCpuTime;
        view.elapsedSeconds =
            ended && task.finalElapsedTime > 0 ? task.finalElapsedTime : task.elapsedTime;
        view.deadline = task.reportDeadline;
        view.estimatedRemaining = task.estimatedRemaining;
        // Has to come before AtRisk and the Ended tests below, which read the state it sets.
        Describe(view, task, update.suspendReasons);
        view.deadlineAtRisk = AtRisk(view, now);
        work = work || !view.Ended();
        present.insert(view.key);
        if (view.Ended() && !m_counted.contains(view.key)) {
            BoincTaskEnd end{view.key, view.name, view.projectUrl, view.project, view.application};
            // Computing that ended well still needs exit status 0: an uploading task with status 1
            // is an error.
            end.outcome =
                view.state == BoincTaskState::Aborted ? BoincTaskOutcome::Aborted
                : view.state == BoincTaskState::Uploading ||
                        view.state == BoincTaskState::ReadyToReport
                    ? (task.exitStatus == 0 ? BoincTaskOutcome::Finished : BoincTaskOutcome::Error)
                    : BoincTaskOutcome::Error;
            end.exitStatus = task.exitStatus;
            end.cpuSeconds = view.cpuSeconds;
            end.elapsedSeconds = view.elapsedSeconds;
            end.ended = qint64(task.completedTime > 0 ? task.completedTime : now);
            // Worked out, not reported: an end at 1000 after 90.7 s elapsed gives 910, the
            // fraction being cut off.
            end.started = end.ended - qint64(view.elapsedSeconds);
            update.ended.push_back(std::move(end));
            m_counted.insert(view.key);
        }
        // Moved from last, as the key is still needed above.
        update.tasks.push_back(std::move(view));
    }
    // A task reported between two readings is only in the client's list of the last hour.
    for (const BoincOldResult& old : reading.oldResults) {
        const QString key = KeyOf(old.projectUrl, old.name);
        // Noted before the skip below; otherwise the key of an end already told would be dropped
        // at the bottom and told again by the next reading.
        present.insert(key);
        if (m_counted.contains(key))
            continue;
        BoincTaskEnd end{key, old.name, old.projectUrl, projectOf(old.projectUrl), old.application};
        end.outcome = OutcomeOfExit(old.exitStatus);
        end.exitStatus = old.exitStatus;
        end.cpuSeconds = old.cpuTime;
        end.elapsedSeconds = old.elapsedTime;
        end.ended = qint64(old.completedTime > 0 ? old.completedTime : now);
        end.started = end.ended - qint64(old.elapsedTime);
        update.ended.push_back(std::move(end));
        m_counted.insert(key);
    }
    // A task in neither list can no longer be told of: its key need not be kept.
    for (auto it = m_counted.begin(); it != m_counted.end();) {
        if (present.contains(*it))
            ++it;
        else
            it = m_counted.erase(it);
    }
    // Suspended and waiting tasks count as work; an empty list, or one of ended tasks, does not.
    update.outOfWork = !work;
    return update;
}

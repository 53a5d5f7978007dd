#pragma once

#include "BoincComputers.h"
#include "DateTime.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

// How a BOINC task stands, as BOINC's own manager words it.
enum class BoincTaskState
{
    New,
    Downloading,
    ReadyToStart,
    Running,
    WaitingToRun,
    SuspendedByUser,   // the task, or its project, suspended by the user
    SuspendedByClient, // the client suspends computing: user active, on batteries, ...
    Uploading,
    ReadyToReport,
    Error,
    UploadFailed,
    Aborted
};

// A state as a metric's label: "running", "suspended", "waiting_to_run", "error", ...
QString BoincStateLabel(BoincTaskState state);

// The words for the bits of the client's task_suspend_reason ("user active, on batteries").
QString BoincSuspendReasonWords(unsigned reasons);

// One task of a computer, as the last reading found it.
struct BoincTaskView
{
    QString key; // the project's URL and the task's name: the task, whatever slot it runs in
    QString name;
    QString projectUrl;
    QString project; // the project's name, else its URL
    QString application;
    BoincTaskState state = BoincTaskState::ReadyToStart;
    QString stateWords; // "Running", "Suspended: user active", "Error: exit status 42", ...
    int slot = -1;      // -1 while it has none
    int exitStatus = 0;
    double fraction = 0;   // 0 to 1
    double cpuSeconds = 0; // the client's own figures for the task
    double elapsedSeconds = 0;
    double deadline = 0;           // Unix seconds, 0 when not known
    double estimatedRemaining = 0; // the client's estimate, seconds
    bool deadlineAtRisk = false;

    // Whether it has a process that computes now: its figures are a reading to draw.
    bool Running() const { return state == BoincTaskState::Running; }
    // Whether it has ended, well or not.
    bool Ended() const;
};

// How a task ended.
enum class BoincTaskOutcome
{
    Finished,
    Error,
    Aborted
};

// A task that ended, told once.
struct BoincTaskEnd
{
    QString key;
    QString name;
    QString projectUrl;
    QString project;
    QString application;
    BoincTaskOutcome outcome = BoincTaskOutcome::Finished;
    int exitStatus = 0;
    double cpuSeconds = 0;
    double elapsedSeconds = 0;
    qint64 started = 0; // Unix seconds
    qint64 ended = 0;
};

// What one reading of a computer tells.
struct BoincComputerUpdate
{
    std::vector<BoincTaskView> tasks; // every task it holds, in the client's order
    std::vector<BoincTaskEnd> ended;  // tasks whose end this reading is the first to tell
    unsigned suspendReasons = 0;      // computing suspended for these, 0 while it computes
    bool outOfWork = false;           // no task left to compute
};

// The tasks of one BOINC computer from reading to reading. A task is known by its project and
// name, never by its slot: one that moves slot, or goes on from a checkpoint after the client
// restarts (its progress lower than before), is the same task. Each task's end is told once,
// from whichever of get_results and get_old_results tells it first, and never again: the ends
// told before the program last stopped are given back with Counted. Main thread only.
class BoincTaskBook
{
public:
    // A task's end known from before (the history): never told again.
    void Counted(const QString& key) { m_counted.insert(key); }
    bool IsCounted(const QString& key) const { return m_counted.contains(key); }

    // Takes a reading that answered, at now (Unix seconds).
    BoincComputerUpdate Take(const BoincComputerReading& reading, double now);

    static QString KeyOf(const QString& projectUrl, const QString& name)
    {
        return BoincTaskKey(projectUrl, name);
    }
    // The outcome an exit status tells, for a task that ended without the client's state
    // (an old result): the client's own codes for a task it, its user or its project aborted.
    static BoincTaskOutcome OutcomeOfExit(int exitStatus);

private:
    QSet<QString> m_counted;
};

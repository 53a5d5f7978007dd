/*
 * Turns each computer reading into table rows, history records and alerts. A reading is moved out
 * of the computer's record and passed through the task book kept for that location, which tells
 * the tasks now held and those that ended. The ends are counted first, then the rows below the
 * computer are removed, updated and added to match. Books are found by location text, so the ends
 * known from the history have to be given before the first reading is taken, or they could be
 * counted again.
 */
#include "BoincWatch.h"

#include "ClientTable.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
WorkUnitOutcome OutcomeOf(BoincTaskOutcome outcome)
{
    switch (outcome) {
    case BoincTaskOutcome::Error:
        return WorkUnitOutcome::Error;
    case BoincTaskOutcome::Aborted:
        return WorkUnitOutcome::Aborted;
    default:
        return WorkUnitOutcome::Finished;
    }
}

// "task t2 (Vantorel test): exit status 42", as an alert tells a task's end.
QString EndWords(const BoincTaskEnd& end)
{
    const QString task = u"task %1 (%2)"_s.arg(end.name, end.project);
    switch (end.outcome) {
    case BoincTaskOutcome::Error:
        return u"%1 ended in error: exit status %2"_s.arg(task).arg(end.exitStatus);
    case BoincTaskOutcome::Aborted:
        return u"%1 was aborted"_s.arg(task);
    default:
        // A finished task gets no words of its own, as its alert already carries the kind
        // WorkUnitFinished.
        return task;
    }
}
} // namespace

// Encoding turns the slashes inside a project address into %2F, so the one plain slash after
// "task/" always divides project from name. Tasks of the same name in two projects thus get
// different locations.
QString BoincWatch::TaskLocation(const QString& computer, const BoincTaskView& task)
{
    return computer + u"task/"_s + QString::fromLatin1(QUrl::toPercentEncoding(task.projectUrl)) +
           u'/' + QString::fromLatin1(QUrl::toPercentEncoding(task.name));
}

// Relies on task rows standing unbroken below their computer. With the computer at row 3 and tasks
// at 4 and 5 it returns 5; without tasks it returns 3, so a loop from row + 1 does nothing.
int BoincWatch::LastTaskRow(const ClientTable& table, int row)
{
    int last = row;
    while (last < table.ClientCount() && table.Sample(last + 1) &&
           table.Sample(last + 1)->Kind == ClientKind::BoincTask)
        ++last;
    return last;
}

void BoincWatch::Resume(ClientTable& table, const std::vector<FinishedWorkUnit>& taskEnds,
                        const QHash<QString, int>& failedTasks)
{
    // The location must be the computer's, the same text TakeReading looks its book up by.
    for (const FinishedWorkUnit& end : taskEnds)
        m_books[end.location].Counted(BoincTaskBook::KeyOf(end.projectUrl, end.task));
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const auto& sample = table.Sample(row);
        // A computer missing from failedTasks gets 0, the default of the lookup.
        if (sample && sample->Kind == ClientKind::BoincComputer)
            sample->Standing.failedTasks =
                failedTasks.value(table.Cell(ClientTable::LocationColumn, row));
    }
}

BoincWatch::Taken BoincWatch::TakeReading(ClientTable& table, ClientSample& computer, TDateTime now)
{
    Taken taken;
    // Taken out of the record before any check, so a reading is used once at most, even if its row
    // has gone.
    const std::shared_ptr<const BoincComputerReading> reading = std::move(computer.ComputerReading);
    computer.ComputerReading.reset();
    const int row = reading && !computer.Deleted ? table.RowOfSample(&computer) : -1;
    if (row < 1)
        return taken;
    const int last = LastTaskRow(table, row);
    computer.Standing.failure = reading->failure;
    if (!reading->Answered()) {
        // Its tasks are as the last reading found them, which is no word of how they stand
        // now: none of them is taken for stalled meanwhile.
        for (int task = row + 1; task <= last; ++task)
            table.Sample(task)->FailedReadings = computer.FailedReadings;
        // Returns before the book sees the reading, so a computer that doesn't answer ends no task
        // and keeps its task rows.
        return taken;
    }
    const QString location = table.Cell(ClientTable::LocationColumn, row);
    const QString name = table.Cell(ClientTable::NameColumn, row);
    BoincComputerUpdate update = m_books[location].Take(*reading, ToUnixSeconds(now));
    // A computer's record is kept in the history as its clients' are: from its first reading.
    if (computer.StartTime == 0)
        computer.StartTime = now;
    computer.Standing.suspendReasons = update.suspendReasons;
    computer.Standing.outOfWork = update.outOfWork;
    computer.Standing.tasks = int(update.tasks.size());
    computer.Standing.running = int(std::count_if(update.tasks.begin(), update.tasks.end(),
                                                  [](const auto& t) { return t.Running(); }));
    for (const BoincTaskEnd& end : update.ended) {
        FinishedWorkUnit unit(location, name, end.started, end.ended, end.cpuSeconds,
                              end.elapsedSeconds);
        unit.task = end.name;
        unit.project = end.project;
        unit.projectUrl = end.projectUrl;
        unit.outcome = OutcomeOf(end.outcome);
        unit.exitStatus = end.exitStatus;
        taken.ended.push_back(std::move(unit));
        // Counts this run only: Resume restores the computer's failed tasks but leaves these at
        // zero.
        EndCount& count = m_endCounts[location][end.project];
        if (end.outcome == BoincTaskOutcome::Finished) {
            ++computer.WorkUnitsSeen;
            ++count.finished;
        } else {
            // Aborted tasks count as failed along with those in error, and both raise a TaskError
            // alert.
            ++computer.Standing.failedTasks;
            ++count.failed;
        }
        taken.alerts.push_back({end.outcome == BoincTaskOutcome::Finished
                                    ? AlertKind::WorkUnitFinished
                                    : AlertKind::TaskError,
                                location, name, EndWords(end)});
    }
    // Nothing since the lookup of row has added or removed rows, so it still points at the
    // computer.
    SyncTaskRows(table, row, update.tasks, now);
    return taken;
}

void BoincWatch::SyncTaskRows(ClientTable& table, int row, const std::vector<BoincTaskView>& tasks,
                              TDateTime now)
{
    const QString computer = table.Cell(ClientTable::LocationColumn, row);
    // Holds pointers into tasks, which must stay unchanged until the rows are synced.
    QHash<QString, const BoincTaskView*> wanted;
    wanted.reserve(qsizetype(tasks.size()));
    for (const BoincTaskView& task : tasks)
        wanted.insert(task.key, &task);
    // The rows of tasks the computer no longer holds go, from the bottom, a run at a time.
    for (int last = LastTaskRow(table, row); last > row;) {
        if (wanted.contains(table.Sample(last)->TaskView.key)) {
            --last;
            continue;
        }
        // With the computer at row 3, tasks at 4 to 8 and those at 6 and 7 gone, last steps from 8
        // to 7, first goes down to 6, rows 6 to 7 are removed and the search goes on at 5. Working
        // upwards, a removal never shifts a row still to be looked at.
        int first = last;
        while (first - 1 > row && !wanted.contains(table.Sample(first - 1)->TaskView.key))
            --first;
        table.RemoveRows(first, last);
        last = first - 1;
    }
    QHash<QString, int> shown; // the row of each task already shown
    // Looked up again, since the removals above changed the row numbers.
    const int last = LastTaskRow(table, row);
    for (int task = row + 1; task <= last; ++task)
        shown.insert(table.Sample(task)->TaskView.key, task);
    std::vector<ClientTable::NewClient> added;
    std::vector<const BoincTaskView*> addedTasks;
    for (const BoincTaskView& task : tasks) {
        // An unknown key gives 0, which can't be a task's row, as rows count from 1 and tasks sit
        // below their computer.
        if (const int at = shown.value(task.key)) {
            ClientSample& sample = *table.Sample(at);
            // Compared before ApplyTask, which overwrites the old view.
            const bool moved =
                sample.TaskView.stateWords != task.stateWords || sample.TaskView.slot != task.slot;
            ApplyTask(sample, task, now);
            if (moved)
                table.CellShownChanged(at, ClientTable::LocationColumn);
        } else {
            added.push_back({task.name, TaskLocation(computer, task), std::nullopt});
            addedTasks.push_back(&task);
        }
    }
    // New tasks come below those already shown, in the computer's order.
    table.InsertTaskRows(last + 1, added);
    // The new rows follow in the order of added: with last at 5, two new tasks are at rows 6 and
    // 7.
    for (size_t i = 0; i < addedTasks.size(); ++i)
        ApplyTask(*table.Sample(last + 1 + int(i)), *addedTasks[i], now);
}

void BoincWatch::ApplyTask(ClientSample& sample, const BoincTaskView& task, TDateTime now)
{
    // Tested against the old figures, so it must come before they are overwritten. A task that ran
    // in neither or only one of the two readings counts as moved, which keeps a pause from adding
    // to its stalled time.
    const bool moved = sample.StartTime == 0 || task.fraction != sample.Progress ||
                       task.cpuSeconds != sample.CpuSeconds || !task.Running() ||
                       !sample.TaskView.Running();
    if (sample.StartTime == 0) {
        sample.StartTime = now;
        // A task first seen at 0.4 starts from 0.4, so work done before it was watched isn't taken
        // for progress since StartTime.
        sample.StartProgress = task.fraction;
    }
    // A task that does not run is not stalling: its time starts again when it runs.
    if (moved)
        sample.LastChangeTime = now;
    sample.Progress = task.fraction;
    sample.CpuSeconds = task.cpuSeconds;
    sample.RealSeconds = task.elapsedSeconds;
    // Only a running task's figures are a rate to draw and add up.
    sample.SampleState = task.Running() ? 2 : 0;
    sample.ReadAt = now;
    sample.GoodReadAt = now;
    sample.FailedReadings = 0;
    sample.AwaitedSince = 0;
    sample.Task = task.name;
    sample.TaskProject = task.project;
    sample.TaskApplication = task.application;
    sample.TaskDeadline = task.deadline;
    // Its key is what SyncTaskRows matches rows by at the next reading.
    sample.TaskView = task;
}

// A BOINC computer's tasks from reading to reading, without a client: each task in its state,
// each end counted once, the rows of the client table that show them, and their rates.
#include "BoincConnection.h"
#include "BoincWatch.h"
#include "ClientTable.h"
#include "LoopbackListener.h"
#include "Statistics.h"

#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The tasks, the old results and the map of project names share this one URL. A task's key is made
// of it and the name, so a task in both lists has one key.
const QString Project = u"http://127.0.0.1:9/fake/"_s;
const QString Computer = u"boinc://box:31416/"_s;
// Handed in as the time of each reading, in Unix seconds, so deadlines and ends do not depend on
// when the test runs.
constexpr double Now = 1'800'000'000;

// A slot below zero leaves the process and scheduler fields at their defaults, which makes a task
// that holds no slot. Slot 0 is a real slot, hence the -1.
BoincTask Task(const QString& name, int state, int exitStatus = 0, int slot = -1,
               double fraction = 0)
{
    BoincTask task;
    task.name = name;
    task.projectUrl = Project;
    task.state = state;
    task.exitStatus = exitStatus;
    task.slot = slot;
    task.fractionDone = fraction;
    if (slot >= 0) {
        task.activeTaskState = BoincTask::ProcessExecuting;
        task.schedulerState = BoincTask::SchedulerScheduled;
        // The rate seen comes from this: with a fraction of 0.1, 100 s for 10 % leaves 900 s to
        // go.
        task.elapsedTime = 100;
    }
    return task;
}

// The state is the same Downloaded as for a task that has not begun; only the slot and the fields
// set with it tell the two apart.
BoincTask Running(const QString& name, int slot, double fraction)
{
    return Task(name, BoincTask::Downloaded, 0, slot, fraction);
}

// An old result is given no state, so its exit status alone has to tell the outcome: the rows
// below expect 0 as finished, 203 as aborted and 193 as an error.
BoincOldResult Old(const QString& name, int exitStatus)
{
    BoincOldResult old;
    old.name = name;
    old.projectUrl = Project;
    old.exitStatus = exitStatus;
    old.completedTime = Now - 10;
    old.elapsedTime = 300;
    return old;
}

// The failure field keeps its default, so Reading({}) stands for a computer that answered and
// listed no tasks, unlike one that gave no answer.
BoincComputerReading Reading(std::vector<BoincTask> tasks, std::vector<BoincOldResult> old = {})
{
    BoincComputerReading reading;
    reading.tasks = std::move(tasks);
    reading.oldResults = std::move(old);
    reading.projectNames.insert(Project, u"Vantorel test"_s);
    return reading;
}

using Readings = std::vector<BoincComputerReading>;
using Ends = std::vector<std::pair<QString, BoincTaskOutcome>>;
} // namespace

// The macro specialises a Qt template, so it stands outside the unnamed namespace. The aliases
// also hide the comma in the pair's type, which would split the macro's argument.
Q_DECLARE_METATYPE(Readings)
Q_DECLARE_METATYPE(Ends)

class TestBoincTasks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once for each row
    // added there. Renaming one without the other breaks the pair.
    void eachEndIsCountedOnce_data();
    void eachEndIsCountedOnce();
    void statesInBoincsWords_data();
    void statesInBoincsWords();
    void deadlineAtRisk_data();
    void deadlineAtRisk();
    void tasksAreRowsBelowTheirComputer();
    void onlyARunningTaskStalls();
    void aTasksRateIsItsRunTime();
    void strayReplyIsNotTheNextAnswer();
};

void TestBoincTasks::eachEndIsCountedOnce_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<QStringList>("counted"); // ends the history already holds
    QTest::addColumn<Ends>("ends");
    using O = BoincTaskOutcome;
    const BoincTask done = Task(u"t1"_s, BoincTask::Uploaded);
    QTest::newRow("finished, no successor")
        << Readings{Reading({Running(u"t1"_s, 0, 0.9)}), Reading({done})} << QStringList()
        << Ends{{u"t1"_s, O::Finished}};
    // The end counts as soon as computing is over, before the upload is done, and even in the
    // first reading the book gets.
    QTest::newRow("finished while uploading")
        << Readings{Reading({Task(u"t1"_s, BoincTask::Uploading)})} << QStringList()
        << Ends{{u"t1"_s, O::Finished}};
    // No reading shows t1 in a finished state: it leaves the task list and turns up only among the
    // old results.
    QTest::newRow("finished and reported between two readings")
        << Readings{Reading({Running(u"t1"_s, 0, 0.9)}), Reading({}, {Old(u"t1"_s, 0)})}
        << QStringList() << Ends{{u"t1"_s, O::Finished}};
    QTest::newRow("exit status 42")
        << Readings{Reading({Task(u"t2"_s, BoincTask::ComputeError, 42)})} << QStringList()
        << Ends{{u"t2"_s, O::Error}};
    QTest::newRow("killed by a signal, reported")
        << Readings{Reading({}, {Old(u"t3"_s, 193)})} << QStringList() << Ends{{u"t3"_s, O::Error}};
    QTest::newRow("upload failed") << Readings{Reading({Task(u"t4"_s, BoincTask::UploadFailed)})}
                                   << QStringList() << Ends{{u"t4"_s, O::Error}};
    QTest::newRow("aborted by the user")
        << Readings{Reading({Task(u"t5"_s, BoincTask::Aborted, 203)})} << QStringList()
        << Ends{{u"t5"_s, O::Aborted}};
    QTest::newRow("aborted, reported") << Readings{Reading({}, {Old(u"t5"_s, 203)})}
                                       << QStringList() << Ends{{u"t5"_s, O::Aborted}};
    // After the client restarts a task goes on from its checkpoint, lower and in another slot.
    QTest::newRow("resumed lower after a restart")
        << Readings{Reading({Running(u"t1"_s, 0, 0.21)}), Reading({}),
                    Reading({Running(u"t1"_s, 2, 0.039)})}
        << QStringList() << Ends{};
    // Slot 0 falls from 0.9 to 0.01, but under another name. Tasks are told apart by name, not
    // slot, so t1 ends once and t6 is no restart.
    QTest::newRow("the next task in the same slot")
        << Readings{Reading({Running(u"t1"_s, 0, 0.9)}), Reading({done, Running(u"t6"_s, 0, 0.01)})}
        << QStringList() << Ends{{u"t1"_s, O::Finished}};
    // The first reading has t1 in both lists and the later ones in one list each; these four
    // sightings make one end.
    QTest::newRow("in both lists, and again")
        << Readings{Reading({done}, {Old(u"t1"_s, 0)}), Reading({done}),
                    Reading({}, {Old(u"t1"_s, 0)})}
        << QStringList() << Ends{{u"t1"_s, O::Finished}};
    QTest::newRow("counted before the program restarted")
        << Readings{Reading({done}), Reading({}, {Old(u"t1"_s, 0)})} << QStringList{u"t1"_s}
        << Ends{};
}

void TestBoincTasks::eachEndIsCountedOnce()
{
    QFETCH(Readings, readings);
    QFETCH(QStringList, counted);
    QFETCH(Ends, ends);
    // One book goes through all readings of a row, since it remembers which ends were counted. A
    // new one for each row keeps the rows independent.
    BoincTaskBook book;
    // This has to come before the first Take, or the first reading would count these ends again.
    for (const QString& name : counted)
        book.Counted(BoincTaskBook::KeyOf(Project, name));
    Ends seen;
    for (const BoincComputerReading& reading : readings)
        for (const BoincTaskEnd& end : book.Take(reading, Now).ended) {
            seen.emplace_back(end.name, end.outcome);
            QCOMPARE(end.project, u"Vantorel test"_s);
            // This must hold even for a task never seen running, such as the one first met while
            // uploading with no elapsed time.
            QVERIFY(end.ended >= end.started);
        }
    // Compares number and order as well as outcome: an end counted twice makes the list longer,
    // and an empty expected list means that nothing may be counted.
    QCOMPARE(seen, ends);
}

void TestBoincTasks::statesInBoincsWords_data()
{
    QTest::addColumn<BoincTask>("task");
    QTest::addColumn<unsigned>("suspended"); // the client's task_suspend_reason
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("running");
    // It keeps its slot and its 30 % but is preempted, which is what separates "Waiting to run"
    // from "Ready to start".
    BoincTask waiting = Running(u"w"_s, 1, 0.3);
    waiting.activeTaskState = BoincTask::ProcessSuspended;
    waiting.schedulerState = BoincTask::SchedulerPreempted;
    // The process still reads as executing and scheduled; the user's flag alone has to outweigh
    // both.
    BoincTask byUser = Running(u"u"_s, 1, 0.3);
    byUser.suspendedViaGui = true;
    BoincTask project = Task(u"p"_s, BoincTask::Downloaded);
    project.projectSuspendedViaGui = true;
    QTest::newRow("running") << Running(u"r"_s, 0, 0.5) << 0u << u"Running"_s << true;
    // Throttling is a suspend reason too, but it pauses tasks only briefly, so the task must go on
    // reading as running.
    QTest::newRow("CPU throttled") << Running(u"r"_s, 0, 0.5) << 64u << u"Running"_s << true;
    QTest::newRow("waiting") << waiting << 0u << u"Waiting to run"_s << false;
    QTest::newRow("ready") << Task(u"n"_s, BoincTask::Downloaded) << 0u << u"Ready to start"_s
                           << false;
    QTest::newRow("by the user") << byUser << 0u << u"Suspended by user"_s << false;
    QTest::newRow("its project") << project << 0u << u"Project suspended by user"_s << false;
    // The reasons are bits: 3 is 1 + 2, batteries and user activity, and both must appear in the
    // words.
    QTest::newRow("by the client")
        << Running(u"c"_s, 0, 0.5) << 3u << u"Suspended: on batteries, user active"_s << false;
    QTest::newRow("downloading") << Task(u"d"_s, BoincTask::Downloading) << 0u << u"Downloading"_s
                                 << false;
    QTest::newRow("uploading") << Task(u"d"_s, BoincTask::Uploading) << 0u << u"Uploading"_s
                               << false;
    QTest::newRow("ready to report")
        << Task(u"d"_s, BoincTask::Uploaded) << 0u << u"Ready to report"_s << false;
    QTest::newRow("error") << Task(u"e"_s, BoincTask::ComputeError, 42) << 0u
                           << u"Error: exit status 42"_s << false;
    QTest::newRow("aborted") << Task(u"a"_s, BoincTask::Aborted, 203) << 0u << u"Aborted by user"_s
                             << false;
    QTest::newRow("upload failed")
        << Task(u"f"_s, BoincTask::UploadFailed) << 0u << u"Upload failed"_s << false;
}

void TestBoincTasks::statesInBoincsWords()
{
    QFETCH(BoincTask, task);
    QFETCH(unsigned, suspended);
    QFETCH(QString, words);
    QFETCH(bool, running);
    BoincComputerReading reading = Reading({task});
    // The reason belongs to the whole computer, not to a task, so it is set on the reading's
    // status.
    reading.status.taskSuspendReason = suspended;
    BoincTaskBook book;
    const BoincComputerUpdate update = book.Take(reading, Now);
    // Checked first because front() on an empty vector is undefined; a failed QCOMPARE leaves the
    // function here.
    QCOMPARE(update.tasks.size(), size_t(1));
    QCOMPARE(update.tasks.front().stateWords, words);
    QCOMPARE(update.tasks.front().Running(), running);
    // With a single task, the computer is out of work exactly when that task has ended.
    QCOMPARE(update.outOfWork, update.tasks.front().Ended());
}

void TestBoincTasks::deadlineAtRisk_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("estimate"); // the client's, while there is no rate
    QTest::addColumn<double>("deadlineIn");
    QTest::addColumn<bool>("atRisk");
    // 10 % in 100 s: 900 s to go at the rate seen.
    QTest::newRow("late at the rate seen") << 0.1 << 0.0 << 500.0 << true;
    // The 900 s at the rate seen fit into 1000 s, while the estimate of 5000 s would not: a rate,
    // once there is one, goes before the estimate.
    QTest::newRow("in time at the rate seen") << 0.1 << 5000.0 << 1000.0 << false;
    // With no progress there is no rate to divide by, so the estimate decides: 1000 s do not fit
    // into 500 s.
    QTest::newRow("no rate, late by the estimate") << 0.0 << 1000.0 << 500.0 << true;
    QTest::newRow("no rate, in time by the estimate") << 0.0 << 100.0 << 500.0 << false;
}

void TestBoincTasks::deadlineAtRisk()
{
    QFETCH(double, fraction);
    QFETCH(double, estimate);
    QFETCH(double, deadlineIn);
    QFETCH(bool, atRisk);
    BoincTask task = fraction > 0 ? Running(u"t"_s, 0, fraction) : Task(u"t"_s, 2);
    task.estimatedRemaining = estimate;
    // The deadline is a point in time, not a span, so the row's seconds are added to Now.
    task.reportDeadline = Now + deadlineIn;
    BoincTaskBook book;
    QCOMPARE(book.Take(Reading({task}), Now).tasks.front().deadlineAtRisk, atRisk);
}

// The computer's row stays where the user put it; its tasks come and go in the rows below it,
// the clients after it moving down and up, and only the computer is the user's to delete.
void TestBoincTasks::tasksAreRowsBelowTheirComputer()
{
    ClientTable table;
    table.AddClientRows(
        {{u"Box"_s, Computer, std::nullopt}, {u"Classic"_s, u"/seti/a/"_s, std::nullopt}});
    // Rows count from 1. This reference is used while task rows come and go below, so the table
    // must not move the computer's sample when it inserts or removes rows.
    ClientSample& computer = *table.Sample(1);
    QCOMPARE(computer.Kind, ClientKind::BoincComputer);
    BoincWatch watch;
    // The watch finds the reading on the computer's sample, so it must be put there before
    // TakeReading, which then changes the table's rows.
    const auto take = [&](BoincComputerReading reading, TDateTime now) {
        computer.ComputerReading = std::make_shared<BoincComputerReading>(std::move(reading));
        return watch.TakeReading(table, computer, now);
    };
    const auto names = [&] {
        QStringList rows;
        for (int row = 1; row <= table.ClientCount(); ++row)
            rows << table.Cell(ClientTable::NameColumn, row);
        return rows.join(u' ');
    };
    // TDateTime counts in days, so the 1.0 / 1440 added below is one minute.
    const TDateTime now = FromUnixSeconds(qint64(Now));
    // Chosen before the task rows exist, to show that the selection follows its client and not its
    // row number: 2 becomes 5 once three rows are put in.
    table.SetCurrentRow(2); // the classic client
    take(Reading({Running(u"t1"_s, 0, 0.2), Task(u"t2"_s, 2), Task(u"t3"_s, 2)}), now);
    QCOMPARE(names(), u"Box t1 t2 t3 Classic"_s);
    QCOMPARE(table.CurrentRow(), 5); // still on the classic client
    // Task rows are left out of this count, although ClientCount, which names() goes by, includes
    // them.
    QCOMPARE(table.ListedCount(), 2);
    QCOMPARE(computer.Standing.running, 1);
    // t1 finished and was reported, t2 runs, t4 came.
    BoincWatch::Taken taken = take(
        Reading({Running(u"t2"_s, 0, 0.1), Task(u"t3"_s, 2), Task(u"t4"_s, 2)}, {Old(u"t1"_s, 0)}),
        now + 1.0 / 1440);
    QCOMPARE(names(), u"Box t2 t3 t4 Classic"_s);
    QCOMPARE(taken.ended.size(), size_t(1));
    QCOMPARE(taken.ended.front().task, u"t1"_s);
    // An end carries the computer's address, not one of the task's own.
    QCOMPARE(taken.ended.front().location, Computer);
    QCOMPARE(computer.WorkUnitsSeen, 1);
    QCOMPARE(taken.alerts.front().kind, AlertKind::WorkUnitFinished);
    QVERIFY(table.Sample(2)->TaskView.Running());
    // A reading that fails leaves the rows, no longer current.
    BoincComputerReading silent;
    // The task list is empty here as well; only the failure keeps the watch from taking that as
    // "no tasks left" and removing the rows.
    silent.failure = BoincComputerReading::Failure::NoAnswer;
    computer.FailedReadings = 1;
    take(silent, now + 2.0 / 1440);
    QCOMPARE(names(), u"Box t2 t3 t4 Classic"_s);
    QCOMPARE(ConditionOf(*table.Sample(2), false, false), ClientCondition::NotRead);
    // Out of work: its tasks are gone, and an error is told as one.
    taken = take(Reading({Task(u"t2"_s, BoincTask::ComputeError, 42)}), now + 3.0 / 1440);
    // t3 and t4 vanish without an end being reported, while t2 keeps its row because the client
    // still lists it.
    QCOMPARE(names(), u"Box t2 Classic"_s);
    QCOMPARE(computer.Standing.failedTasks, 1);
    QCOMPARE(computer.Standing.outOfWork, true);
    QCOMPARE(taken.alerts.front().kind, AlertKind::TaskError);
    QVERIFY2(taken.alerts.front().detail.contains(u"exit status 42"_s),
             qPrintable(taken.alerts.front().detail));
    // A task row is not the user's to delete; the computer goes with its tasks.
    table.SetCurrentRow(2);
    table.ClientDelButtonClick();
    QCOMPARE(names(), u"Box t2 Classic"_s);
    table.SetCurrentRow(1);
    table.ClientDelButtonClick();
    QCOMPARE(names(), u"Classic"_s);
    QCOMPARE(table.ListedCount(), 1);
    // The address is free again, so the computer can be added anew.
    QVERIFY(!table.ClientPathUsed(Computer));
}

// A running task stalls when neither its progress nor its CPU time moves for the stall time; a
// suspended or waiting one does not, and once it runs again its time starts afresh.
void TestBoincTasks::onlyARunningTaskStalls()
{
    ClientTable table;
    table.AddClientRow(u"Box"_s, Computer);
    ClientSample& computer = *table.Sample(1);
    BoincWatch watch;
    const TDateTime start = FromUnixSeconds(qint64(Now));
    constexpr double Minute = 1.0 / 1440;
    const auto take = [&](std::vector<BoincTask> tasks, TDateTime now) {
        // Reading gets a copy of the tasks, so stuck and paused can be changed and handed in
        // again.
        computer.ComputerReading = std::make_shared<BoincComputerReading>(Reading(tasks));
        watch.TakeReading(table, computer, now);
    };
    const auto stalled = [&](int row, TDateTime now) {
        const ClientSample& task = *table.Sample(row);
        return ConditionOf(task, Statistics::IsStalled(task.LastChangeTime, now, 5), false);
    };
    BoincTask stuck = Running(u"stuck"_s, 0, 0.3);
    BoincTask paused = Running(u"paused"_s, 1, 0.4);
    paused.suspendedViaGui = true;
    take({stuck, paused}, start);
    // The same values ten minutes later: nothing has moved, so the time of the last change stays
    // at start and the limit of 5 is passed.
    take({stuck, paused}, start + 10 * Minute);
    QCOMPARE(stalled(2, start + 10 * Minute), ClientCondition::Stalled);
    QCOMPARE(stalled(3, start + 10 * Minute), ClientCondition::Suspended);
    paused.suspendedViaGui = false;
    stuck.currentCpuTime = 99; // its CPU time moves: it works
    take({stuck, paused}, start + 11 * Minute);
    QCOMPARE(stalled(2, start + 11 * Minute), ClientCondition::Working);
    // Its progress and CPU time are still those of the start, 11 minutes ago. Running again must
    // itself restart the stall time, or it would read as stalled at once.
    QCOMPARE(stalled(3, start + 11 * Minute), ClientCondition::Working);
}

// A task that runs on a GPU spends little CPU time: its rate is its run time's, whichever time
// the graphs use; a classic client's follows the choice.
void TestBoincTasks::aTasksRateIsItsRunTime()
{
    ClientSample task;
    task.Kind = ClientKind::BoincTask;
    task.SampleState = 2;
    task.Progress = 0.5;
    task.CpuSeconds = 5;
    task.RealSeconds = 600;
    ClientSample classic;
    classic.SampleState = 2;
    classic.Progress = 0.5;
    classic.CpuSeconds = 5;
    classic.RealSeconds = 600;
    // Run time over progress, 600 / 0.5 = 1200, for both choices. By CPU time it would be 5 / 0.5
    // = 10, as for the classic client below.
    for (const bool realTime : {false, true})
        QCOMPARE(Statistics::SecondsPerWorkUnit(task, realTime), 1200.0);
    QCOMPARE(Statistics::SecondsPerWorkUnit(classic, false), 10.0);
    QCOMPARE(Statistics::SecondsPerWorkUnit(classic, true), 1200.0);
}

// A peer that answers every request twice: the second copy is never the next request's answer.
void TestBoincTasks::strayReplyIsNotTheNextAnswer()
{
    quint16 port = 0;
    const int listener = ListenOnLoopback(&port);
    QVERIFY(listener >= 0);
    std::thread peer([listener] {
        // Accepts a single connection, so the three requests must all go over it; a client that
        // connected anew would get no answer.
        const int connection = ::accept(listener, nullptr, nullptr);
        char byte = 0;
        for (int answer = 1; answer <= 3 && connection >= 0; ++answer) {
            // Reads byte by byte up to the 0x03 that ends a request. It also stops when the
            // connection closes or fails, so the thread cannot hang on a client that has gone.
            while (::recv(connection, &byte, 1, 0) == 1 && byte != '\x03') {
            }
            // The number tells which request a reply belongs to, so a leftover copy can be
            // recognised.
            const std::string reply = "<boinc_gui_rpc_reply><n>" + std::to_string(answer) +
                                      "</n></boinc_gui_rpc_reply>\x03";
            // Both copies go out in one send, so the second may already be waiting when the client
            // has read the first.
            const std::string twice = reply + reply;
            (void)!::send(connection, twice.data(), twice.size(), MSG_NOSIGNAL);
        }
        if (connection >= 0)
            ::close(connection);
    });
    BoincConnection connection(u"127.0.0.1"_s, port);
    for (int answer = 1; answer <= 3; ++answer) {
        BoincConnection::Failure failure = BoincConnection::Failure::None;
        const std::optional<QByteArray> reply = connection.Request(
            "<get_cc_status/>", QByteArray(), std::chrono::seconds(10), &failure);
        QVERIFY(reply);
        // On the second request a leftover copy with 1 may lie ahead of the reply with 2. Taking
        // the next message in the stream would fail here.
        QVERIFY2(reply->contains("<n>" + QByteArray::number(answer) + "</n>"), reply->constData());
    }
    // The thread uses the listening socket, so it is joined before that is closed.
    peer.join();
    ::close(listener);
}

// Needs no display: this main sets up a QCoreApplication only. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBoincTasks)
#include "tst_boinctasks.moc"

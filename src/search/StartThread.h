#pragma once

#include "TThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class FoundList;
class QTreeWidgetItem;
class TSearchForm;
class WorkerStack;

// The scheduler of a search run: gives every ticked drive and share of the search window its
// worker, in tree order, and keeps the number of workers running at the search options' limit,
// pausing the newest when there are too many and resuming the last paused (before starting a
// new one) when there are too few. Its decisions read and change the window, so they are made
// on the main thread, one step at a time; this thread only asks for the steps. When the tree is
// done and every worker has ended, or when it is asked to stop, it lets its paused workers go
// (asking them to stop), and its end handler publishes the run's finds as nodes of the tree.
class StartThread : public TThread
{
public:
    // Main thread; the run starts at once.
    StartThread(MainThreadLink mainThread, TSearchForm* form);

    // Main thread only, but for the drain at the end.
    QTreeWidgetItem* CurrentNode = nullptr;
    const std::shared_ptr<WorkerStack> SuspendedThreads;
    // The run's finds, reachable by every worker of the run.
    const std::shared_ptr<FoundList> Found;

    // Main thread: one step of the schedule; true when it started, resumed or paused a worker
    // or ended the run.
    bool CheckThreads();
    bool WriteCountUp();
    bool SuspendOne();
    // Main thread, once the scheduler's thread has ended.
    void ShowResults();

    void Terminate() override;
    // Something the schedule depends on has changed (a worker ended, the limit moved): the
    // next step is taken now rather than at the next look.
    void Wake();

protected:
    void Execute() override;

private:
    int ActiveCount() const;
    void WaitForChange();
    void Log(const QString& line);

    TSearchForm* const m_form;
    std::mutex m_wakeLock;
    std::condition_variable m_woken;
    bool m_wake = false;
};

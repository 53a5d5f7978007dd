#pragma once

#include "DirectoryWalk.h"
#include "TThread.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class FindFileThread;
class FoundList;
class NodeCheckBox;
class WorkerStack;

// What a worker has the main thread do; every routine runs there, while the worker is alive. A
// worker whose check box has been let go of (the window closed) must touch nothing of the tree.
struct FindFileReports
{
    // Draws the strip over the node's label: this many drawings are owed since the last one.
    std::function<void(FindFileThread* worker, int drawings)> ShowProgress;
    // The worker has ended: wipe its strip, count it down, restore the buttons.
    std::function<void(FindFileThread* worker)> FinishOne;
    std::function<void(const QString& line)> Log; // null when no debug log is kept
    std::function<bool()> StopOnFirstFind;
};

// Searches one drive or share for the searched file, depth first, and records every directory
// that holds it in the run's FoundList. The walk and its counting run on the worker's own
// thread; it crosses to the main thread only to draw its strip (every 51st entry), to record a
// find and to log, so a large disk is walked at the speed of its listings.
class FindFileThread : public TThread
{
public:
    // root ends with "/". searchedName is read for every file the walk meets, on this thread.
    FindFileThread(MainThreadLink mainThread, QString root, NodeCheckBox* box,
                   DirectoryWalk::Opener open, QSet<QString> mountPoints,
                   std::function<QString()> searchedName, std::shared_ptr<FoundList> found,
                   std::shared_ptr<WorkerStack> suspended, FindFileReports reports);
    ~FindFileThread() override;

    // The check box of the node searched; main thread only. Null once the window let go of it.
    NodeCheckBox* CheckBox;
    const QString Root;

    // Main thread: the node's strip.
    int ProgressPos = 0;

protected:
    void Execute() override;

private:
    void CountEntry();
    void FoundOne(const QString& path);

    DirectoryWalk::Opener m_open;
    QSet<QString> m_mountPoints;
    std::function<QString()> m_searchedName;
    std::shared_ptr<FoundList> m_found;
    std::shared_ptr<WorkerStack> m_suspended;
    FindFileReports m_reports;
    int m_progressCount = 0; // this thread's
    // Drawings owed to the strip: the worker adds, the main thread takes them all when it draws.
    // Only the report that finds none owed is posted, so a busy main thread gets one routine
    // however fast the walk runs.
    std::atomic<int> m_drawingsOwed{0};
};

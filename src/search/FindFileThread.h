#pragma once

#include "DirectoryWalk.h"
#include "TThread.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class FindFileThread;
class FoundList;

// The searched file name as it stands now, read on the worker's thread for every file it meets.
using SearchedName = std::function<const QString&()>;
class NodeCheckBox;
class WalkTrouble;
class WorkerStack;

// What a worker has the main thread do; those routines run there, while the worker is alive. A
// worker whose check box has been let go of (the window closed) must touch nothing of the tree.
struct FindFileReports
{
    // Draws the strip over the node's label: this many drawings are owed since the last one.
    std::function<void(FindFileThread* worker, int drawings)> ShowProgress;
    // The worker has ended: wipe its strip, count it down, restore the buttons.
    std::function<void(FindFileThread* worker)> FinishOne;
    std::function<void(const QString& line)> Log; // null when no debug log is kept
    // Read on the worker's thread at each find.
    std::function<bool()> StopOnFirstFind;
};

// Searches one drive or share for the searched file, depth first, and records every directory
// that holds it in the run's FoundList. The walk, its counting and its settings run on the
// worker's own thread; it hands work to the main thread, without waiting, only to draw its strip
// (every 51st entry, at most once a frame), to record a find and to log, so a large disk is
// walked at the speed of its listings.
class FindFileThread : public TThread
{
public:
    // root ends with "/". searchedName is read for every file the walk meets, on this thread.
    // trouble: where the opener notes what kept the walk from its end; a trouble that ends the
    // walk (a server gone) stops it. nameInPath: how names join paths (see DirectoryWalk).
    FindFileThread(MainThreadLink mainThread, QString root, NodeCheckBox* box,
                   DirectoryWalk::Opener open, QSet<QString> mountPoints, SearchedName searchedName,
                   std::shared_ptr<FoundList> found, std::shared_ptr<WorkerStack> suspended,
                   FindFileReports reports, std::shared_ptr<WalkTrouble> trouble,
                   DirectoryWalk::NameInPath nameInPath = nullptr);
    ~FindFileThread() override;

    // The check box of the node searched; main thread only. Null once the window let go of it.
    NodeCheckBox* CheckBox;
    const QString Root;
    const std::shared_ptr<WalkTrouble> Trouble;

    // Main thread: the node's strip.
    int ProgressPos = 0;

protected:
    void Execute() override;

private:
    void CountEntry();
    void FoundOne(const QString& path);

    DirectoryWalk::Opener m_open;
    DirectoryWalk::NameInPath m_nameInPath;
    QSet<QString> m_mountPoints;
    SearchedName m_searchedName;
    std::shared_ptr<FoundList> m_found;
    std::shared_ptr<WorkerStack> m_suspended;
    FindFileReports m_reports;
    static constexpr std::chrono::milliseconds DrawingInterval{16};
    int m_progressCount = 0; // this thread's
    // Drawings owed to the strip: the worker adds, the main thread takes them all when it draws.
    std::atomic<int> m_drawingsOwed{0};
    std::atomic<bool> m_drawingPosted{false};
    std::chrono::steady_clock::time_point m_lastDrawing; // this thread's
};

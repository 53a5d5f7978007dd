#include "FindFileThread.h"

#include "FoundList.h"
#include "NodeCheckBox.h"
#include "ProgressStrip.h"
#include "WalkTrouble.h"
#include "WorkerStack.h"

using namespace Qt::StringLiterals;

FindFileThread::FindFileThread(MainThreadLink mainThread, QString root, NodeCheckBox* box,
                               DirectoryWalk::Opener open, QSet<QString> mountPoints,
                               SearchedName searchedName, std::shared_ptr<FoundList> found,
                               std::shared_ptr<WorkerStack> suspended, FindFileReports reports,
                               std::shared_ptr<WalkTrouble> trouble,
                               DirectoryWalk::NameInPath nameInPath)
    : TThread(std::move(mainThread)), CheckBox(box), Root(std::move(root)),
      Trouble(std::move(trouble)), m_open(std::move(open)), m_nameInPath(std::move(nameInPath)),
      m_mountPoints(std::move(mountPoints)), m_searchedName(std::move(searchedName)),
      m_found(std::move(found)), m_suspended(std::move(suspended)), m_reports(std::move(reports))
{
    Priority = tpLowest;
    FreeOnTerminate = true;
    OwnThread = true;
    OnTerminate = [this](TThread*) {
        if (m_reports.FinishOne)
            m_reports.FinishOne(this);
    };
}

FindFileThread::~FindFileThread()
{
    // The scheduler may still hold this worker as paused; it must not reach it once it is gone.
    if (m_suspended)
        m_suspended->Remove(this);
}

void FindFileThread::Execute()
{
    DirectoryWalk walk(
        Root, m_open, [this] { return Terminated() || Trouble->EndsWalk(); }, m_mountPoints,
        m_nameInPath);
    DirectoryEntry entry;
    while (walk.Next(&entry)) {
        // A pause takes effect here, before the entry counts.
        SafePoint();
        CountEntry();
        if (!entry.isDirectory && entry.name == m_searchedName())
            FoundOne(walk.Path());
    }
    // ...and here, before the worker ends.
    SafePoint();
}

void FindFileThread::CountEntry()
{
    if (++m_progressCount < ProgressStrip::Every)
        return;
    m_progressCount = 0;
    m_drawingsOwed.fetch_add(1, std::memory_order_relaxed);
    // The strip cannot show more than one drawing per frame: the drawings owed meanwhile are
    // made together, and a fast walk never floods the main thread with them.
    if (m_drawingPosted.load(std::memory_order_acquire))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDrawing < DrawingInterval)
        return;
    m_lastDrawing = now;
    m_drawingPosted.store(true, std::memory_order_release);
    Queue([this] {
        m_drawingPosted.store(false, std::memory_order_release);
        if (m_reports.ShowProgress)
            m_reports.ShowProgress(this, m_drawingsOwed.exchange(0));
    });
}

void FindFileThread::FoundOne(const QString& path)
{
    // The stop request is this walk's own, so its very next stop check sees it.
    if (m_reports.StopOnFirstFind && m_reports.StopOnFirstFind())
        Terminate();
    // Recorded in the order found: routines reach the main thread in the order they are handed
    // over, and all of them before this worker's end is reported.
    Queue([this, path] {
        if (CheckBox)
            m_found->Add(SetiRec{CheckBox->Node, path});
    });
}

#include "FindFileThread.h"

#include "FoundList.h"
#include "NodeCheckBox.h"
#include "ProgressStrip.h"
#include "WorkerStack.h"

using namespace Qt::StringLiterals;

FindFileThread::FindFileThread(MainThreadLink mainThread, QString root, NodeCheckBox* box,
                               DirectoryWalk::Opener open, QSet<QString> mountPoints,
                               std::function<QString()> searchedName,
                               std::shared_ptr<FoundList> found,
                               std::shared_ptr<WorkerStack> suspended, FindFileReports reports)
    : TThread(std::move(mainThread)), CheckBox(box), Root(std::move(root)), m_open(std::move(open)),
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
        Root, m_open, [this] { return Terminated(); }, m_mountPoints);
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
    if (m_drawingsOwed.fetch_add(1) > 0)
        return; // a drawing is on its way and will take this one too
    Queue([this] {
        if (m_reports.ShowProgress)
            m_reports.ShowProgress(this, m_drawingsOwed.exchange(0));
    });
}

void FindFileThread::FoundOne(const QString& path)
{
    // On the main thread and waited for: it reads the window's stop-on-first-find, and the
    // stop request it sets must be seen by this walk's very next stop check.
    Synchronize([this, &path] {
        if (!CheckBox)
            return;
        m_found->Add(SetiRec{CheckBox->Node, path});
        if (m_reports.StopOnFirstFind && m_reports.StopOnFirstFind())
            Terminate();
    });
}

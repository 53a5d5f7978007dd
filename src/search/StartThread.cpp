#include "StartThread.h"

#include "FindFileThread.h"
#include "FoundList.h"
#include "NodeCheckBox.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"
#include "TSearchForm.h"
#include "WorkerStack.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {
// Nothing the workers do is missed for longer than this, even if no one wakes the scheduler.
constexpr auto LookAgainAfter = std::chrono::milliseconds(250);

QTreeWidgetItem* NextNode(QTreeWidgetItem* node)
{
    QTreeWidgetItemIterator it(node);
    return *++it;
}

QTreeWidgetItem* PreviousNode(QTreeWidgetItem* node)
{
    QTreeWidgetItemIterator it(node);
    return *--it;
}

QTreeWidgetItem* LastNode(const QTreeWidget* tree)
{
    QTreeWidgetItem* node = tree->topLevelItem(tree->topLevelItemCount() - 1);
    while (node && node->childCount() > 0)
        node = node->child(node->childCount() - 1);
    return node;
}

bool Searchable(const QTreeWidgetItem* node)
{
    const NodeCheckBox* box = BoxOf(node);
    const int picture = PictureOf(node);
    // A BOINC client is searched as a whole, as a drive is.
    const bool boinc = picture == imgComputer && IsBoincPath(LocationOf(node));
    return box && (picture == imgDrive || picture == imgShare || boinc) && box->Ticked();
}

// A drive's caption ends with the delimiter already; a share's does not.
QString RootPath(const QString& caption)
{
    return caption.endsWith(u'/') ? caption : caption + u'/';
}

// The directories already found under each searched node, by DirectoryKey: a find is a repeat
// only when it names one of them again (a client's folder inside another's is a find of its own).
class FoundDirectories
{
public:
    // Whether path was not yet found under node; it counts as found from now on.
    bool Add(QTreeWidgetItem* node, const QString& path)
    {
        auto known = m_keys.find(node);
        if (known == m_keys.end()) {
            known = m_keys.insert(node, {});
            for (int i = 0; i < node->childCount(); ++i)
                known->insert(DirectoryKey(LocationOf(node->child(i))));
        }
        const QString key = DirectoryKey(path);
        if (known->contains(key))
            return false;
        known->insert(key);
        return true;
    }

private:
    QHash<QTreeWidgetItem*, QSet<QString>> m_keys;
};
} // namespace

StartThread::StartThread(MainThreadLink mainThread, TSearchForm* form)
    : TThread(std::move(mainThread)), SuspendedThreads(std::make_shared<WorkerStack>()),
      Found(std::make_shared<FoundList>()), m_form(form)
{
    Priority = tpLowest;
    FreeOnTerminate = true;
    OwnThread = true;
    OnTerminate = [this](TThread*) { ShowResults(); };
}

void StartThread::Execute()
{
    try {
        Synchronize([this] { CurrentNode = m_form->Root(); });
        while (!Terminated()) {
            bool changed = false;
            Synchronize([this, &changed] { changed = CheckThreads(); });
            if (!changed)
                WaitForChange();
        }
    } catch (const EThreadReleased&) {
        // The window is gone; the paused workers must still be let go below.
    }
    // Resumed first, so that a paused worker can see the stop request.
    while (SuspendedThreads->Pop([this](FindFileThread* worker) {
        Log(u"StartThread::Execute: suspended thread terminated: "_s +
            QString::number(worker->ThreadID()));
        worker->Resume();
        worker->Terminate();
    })) {
    }
}

void StartThread::Terminate()
{
    TThread::Terminate();
    Wake();
}

void StartThread::Wake()
{
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_wake = true;
    m_woken.notify_all();
}

void StartThread::WaitForChange()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_woken.wait_for(lock, LookAgainAfter, [this] { return m_wake; });
    m_wake = false;
}

void StartThread::Log(const QString& line)
{
    // Lines are added on the main thread; this also serves the drain on the scheduler's thread.
    Queue([form = m_form, line] { form->DebugLog(line); });
}

int StartThread::ActiveCount() const
{
    return m_form->RunningCount - SuspendedThreads->Size();
}

bool StartThread::CheckThreads()
{
    // A step asked for before the run was stopped, and served after.
    if (Terminated())
        return false;
    bool changed = false;
    if (ActiveCount() < m_form->ThreadLimit())
        changed = WriteCountUp();
    if (ActiveCount() > m_form->ThreadLimit())
        changed = SuspendOne() || changed;
    if (!CurrentNode && m_form->RunningCount == 0 && SuspendedThreads->Empty()) {
        TThread::Terminate();
        changed = true;
    }
    return changed;
}

bool StartThread::WriteCountUp()
{
    bool resumed = false;
    if (SuspendedThreads->Pop([&resumed](FindFileThread* worker) {
            worker->Resume();
            resumed = true;
        })) {
        m_form->SuspendedCount = SuspendedThreads->Size();
        m_form->RedrawStatusBar();
        return resumed;
    }
    if (!CurrentNode)
        return false;
    do
        CurrentNode = NextNode(CurrentNode);
    while (CurrentNode && !Searchable(CurrentNode));
    if (!CurrentNode)
        return false;
    QTreeWidgetItem* node = CurrentNode;
    FindFileThread* worker = m_form->StartWorker(RootPath(LocationOf(node)), BoxOf(node), *this);
    node->setExpanded(true);
    Log(u"StartOne: "_s + node->text(0) + u" +++ thread stated: "_s +
        QString::number(worker->ThreadID()));
    if (++m_form->RunningCount != 0) {
        m_form->UpdateButton->setEnabled(false);
        m_form->FindButton->setEnabled(false);
        m_form->StopButton->setEnabled(true);
    }
    m_form->RedrawStatusBar();
    m_form->TreeView1->setCurrentItem(node);
    return true;
}

bool StartThread::SuspendOne()
{
    QTreeWidgetItem* node = CurrentNode ? CurrentNode : LastNode(m_form->TreeView1);
    for (; node; node = PreviousNode(node)) {
        const NodeCheckBox* box = BoxOf(node);
        FindFileThread* worker = box ? box->Worker : nullptr;
        if (!worker || worker->Suspended())
            continue;
        worker->Suspend();
        SuspendedThreads->Push(worker);
        Log(u"SuspendOne: "_s + node->text(0) + u" +++ thread suspended: "_s +
            QString::number(worker->ThreadID()));
        m_form->WipeStrip(node);
        m_form->SuspendedCount = SuspendedThreads->Size();
        m_form->RedrawStatusBar();
        return true;
    }
    return false;
}

void StartThread::ShowResults()
{
    m_form->SuspendedCount = SuspendedThreads->Size();
    // Each searched node takes its finds in one insertion.
    FoundDirectories found;
    std::vector<QTreeWidgetItem*> nodes; // in the order of their first find
    QHash<QTreeWidgetItem*, QStringList> byNode;
    for (const SetiRec& record : Found->Take()) {
        if (!found.Add(record.Node, record.Path))
            continue;
        QStringList& locations = byNode[record.Node];
        if (locations.isEmpty())
            nodes.push_back(record.Node);
        locations << record.Path;
        ++m_form->FoundCount;
    }
    for (QTreeWidgetItem* node : nodes)
        m_form->AddFoundNodes(node, byNode.value(node));
    m_form->ShowFoundCount();
    m_form->RedrawStatusBar();
    m_form->SchedulerEnded(this);
}

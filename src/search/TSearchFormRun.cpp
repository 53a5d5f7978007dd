// The search window's run: its buttons, its status bar, and what the run's scheduler and
// workers have the main thread do.
#include "TSearchForm.h"

#include "BoincComputers.h"
#include "ClientLocations.h"
#include "FindFileThread.h"
#include "PathExpansion.h"
#include "ProgressStrip.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"
#include "StartThread.h"
#include "StatusPanel.h"
#include "TLoginDlg.h"
#include "TSearchOptionsDlg.h"
#include "TaskStateFile.h"
#include "WalkTrouble.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {
constexpr int DefaultThreadLimit = 6;
// Panel 1: the thread count, then one block per running worker from this far in.
constexpr int BlocksLeft = 80;
constexpr int BlockPitch = 10;
} // namespace

void TSearchForm::FindButtonClick()
{
    // One run at a time, including one that was stopped and is still ending.
    if (Scheduler)
        return;
    if (OptionsDlg && !m_watchingLimit) {
        // A new limit is acted on at once, not at the scheduler's next look.
        m_watchingLimit = true;
        connect(OptionsDlg->ThreadTrackBar, &QSlider::valueChanged, this, [this] {
            if (Scheduler)
                Scheduler->Wake();
        });
    }
    m_incomplete.clear();
    ShowFoundCount();
    // Workers of a stopped run may still be ending and hold the thread limit: the new run may
    // wait for them, and Stop stays at hand meanwhile.
    if (RunningCount > 0) {
        UpdateButton->setEnabled(false);
        FindButton->setEnabled(false);
        StopButton->setEnabled(true);
    }
    Scheduler = new StartThread(Dispatcher.Link(), this);
    Scheduler->Start();
}

QString TSearchForm::StopWorker(FindFileThread* worker)
{
    worker->Resume();
    worker->Trouble->Stop();
    worker->Terminate();
    return u" +++ thread terminated: "_s + QString::number(worker->ThreadID());
}

void TSearchForm::CloseLoginDialogs()
{
    // A walk waiting for a login must not keep its run from ending: the question goes.
    const QList<TLoginDlg*> dialogs = findChildren<TLoginDlg*>();
    for (TLoginDlg* dialog : dialogs)
        dialog->reject();
}

void TSearchForm::StopButtonClick()
{
    CloseLoginDialogs();
    if (m_scan)
        EndScan(u"stopped"_s);
    if (Scheduler)
        Scheduler->Terminate();
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        NodeCheckBox* box = BoxOf(*it);
        if (!box || !box->Worker)
            continue;
        DebugLog(u"Stop Button: "_s + (*it)->text(0) + StopWorker(box->Worker));
    }
    RedrawStatusBar();
    UpdateButton->setEnabled(true);
    FindButton->setEnabled(true);
    StopButton->setEnabled(false);
}

void TSearchForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TSearchForm::FormClose()
{
    CloseLoginDialogs();
    if (m_scan)
        EndScan(u"stopped"_s);
    if (m_loginCancel)
        *m_loginCancel = true;
    if (Scheduler)
        Scheduler->Terminate();
    const bool logging = static_cast<bool>(Services.DebugLine);
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        NodeCheckBox* box = BoxOf(*it);
        if (!box && !logging)
            continue;
        QString line = u"Form Close: "_s + (*it)->text(0);
        if (box) {
            if (FindFileThread* worker = box->Worker) {
                line += StopWorker(worker);
                // From now on it draws nothing, records nothing and is not counted down.
                worker->CheckBox = nullptr;
                box->Worker = nullptr;
            }
            line += u" cbox: %1 deleted"_s.arg(QString::number(reinterpret_cast<quintptr>(box), 16)
                                                   .toUpper()
                                                   .rightJustified(8, u'0'));
            (*it)->setData(0, BoxRole, QVariant());
            (*it)->setData(0, ProgressRole, QVariant());
        }
        DebugLog(line);
    }
    m_boxes.clear();
    RunningCount = 0;
    SuspendedCount = 0;
    RedrawStatusBar();
    UpdateButton->setEnabled(true);
    FindButton->setEnabled(true);
    StopButton->setEnabled(false);
}

void TSearchForm::WaitForScheduler()
{
    // The run's end still uses the tree's nodes; its calls into this thread are served
    // meanwhile, or it could never end.
    if (!Scheduler)
        return;
    QEventLoop loop;
    m_waitingForScheduler = &loop;
    while (Scheduler)
        loop.exec();
    m_waitingForScheduler = nullptr;
}

void TSearchForm::SchedulerEnded(StartThread* scheduler)
{
    if (Scheduler == scheduler)
        Scheduler = nullptr;
    if (RunningCount <= 0) {
        UpdateButton->setEnabled(true);
        FindButton->setEnabled(true);
        StopButton->setEnabled(false);
    }
    if (m_waitingForScheduler)
        m_waitingForScheduler->quit();
}

void TSearchForm::ShowSetiButtonClick()
{
    TreeView1->collapseAll();
    int found = 0;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        if (PictureOf(*it) != imgFound)
            continue;
        ++found;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            up->setExpanded(true);
        TreeView1->scrollToItem(*it);
    }
    QString message =
        found > 0 ? u"Found: %1 Seti Clients"_s.arg(found) : u"No Seti Clients Found"_s;
    if (!m_incomplete.isEmpty())
        message += u"\n"_s + IncompleteText();
    Services.ShowMessage(this, message);
}

void TSearchForm::StatusBarDrawPanel(QPainter& painter, const QRect& rect)
{
    const int active = RunningCount - SuspendedCount;
    const int left = rect.left();
    const int top = rect.top();
    const int bottom = rect.bottom() + 1;
    const QFontMetrics metrics(painter.font());
    const auto write = [&](const QString& text) {
        // Written with its background, as over whatever was there before.
        const QRect box(left, top, metrics.horizontalAdvance(text), rect.height());
        painter.fillRect(box, StatusPanel1->palette().color(QPalette::Window));
        painter.setPen(StatusPanel1->palette().color(QPalette::WindowText));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (active > 0) {
        write(u"Threads: %1/%2"_s.arg(RunningCount).arg(SuspendedCount));
        const int end = left + BlocksLeft + BlockPitch * active;
        painter.fillRect(left + BlocksLeft, top + 1, end - left - BlocksLeft,
                         bottom - 1 - (top + 1), QColor(0, 0, 255));
        // Cut into one 8-pixel block per running worker.
        for (int x = left + BlocksLeft; x < end; x += BlockPitch)
            painter.fillRect(x, top + 1, 2, bottom - 1 - (top + 1),
                             StatusPanel1->palette().color(QPalette::Window));
    }
    write(u"Threads: %1"_s.arg(active));
}

void TSearchForm::RedrawStatusBar()
{
    const int active = RunningCount - SuspendedCount;
    StatusPanel1->setAccessibleName(u"Threads: %1"_s.arg(active));
    StatusPanel1->setToolTip(u"%1 running, %2 paused"_s.arg(active).arg(SuspendedCount));
    const int width = BlocksLeft + BlockPitch * std::max(active, 0) + 4;
    if (StatusPanel1->minimumWidth() < width)
        StatusPanel1->setMinimumWidth(width);
    StatusPanel1->update();
}

int TSearchForm::ThreadLimit() const
{
    return OptionsDlg ? OptionsDlg->ThreadTrackBar->value() : DefaultThreadLimit;
}

DirectoryWalk::Opener TSearchForm::Opener(const QString& root,
                                          const std::shared_ptr<WalkTrouble>& trouble)
{
    if (Services.OpenDirectory)
        return [open = Services.OpenDirectory, root, trouble](const QString& path) {
            auto listing = open(path);
            if (!listing && path == root)
                trouble->Note(WalkTrouble::Failed);
            return listing;
        };
    // Only the walk's own kind of source is made, if it has not been yet.
    const ClientLocations::Kind kind = ClientLocations::KindOf(root);
    const auto locations = std::make_shared<ClientLocations>(
        kind == ClientLocations::Kind::Share ? Network() : nullptr,
        kind == ClientLocations::Kind::BoincComputer ? Boinc() : nullptr);
    return [locations, root, trouble](const QString& path) {
        // A computer that asks for its password is waited for: the walk goes on with the user's
        // answer, and Stop ends the wait.
        ClientLocations::Opened opened =
            locations->OpenDirectory(path, [trouble] { return trouble->Stopped(); });
        using Trouble = ClientLocations::Opened::Trouble;
        // A folder inside that may not be read is passed over, as on a local disk; a root that
        // cannot be read, or a server that stops answering, leaves the walk short.
        if (opened.trouble == Trouble::Unreachable)
            trouble->Note(WalkTrouble::Unreachable, opened.why);
        else if (opened.trouble != Trouble::None && path == root)
            trouble->Note(opened.trouble == Trouble::Refused ? WalkTrouble::Refused
                                                             : WalkTrouble::Failed,
                          opened.why);
        return std::move(opened.listing);
    };
}

void TSearchForm::ShowFoundCount()
{
    QString text = u"Seti(s) Found: "_s + QString::number(FoundCount);
    if (!m_incomplete.isEmpty())
        text += u" - "_s + IncompleteText();
    StatusPanel0->setText(text);
    StatusPanel0->setToolTip(IncompleteText());
}

QString TSearchForm::IncompleteText() const
{
    return m_incomplete.isEmpty() ? QString()
                                  : u"Not searched to the end: "_s + m_incomplete.join(u"; "_s);
}

FindFileThread* TSearchForm::StartWorker(const QString& root, NodeCheckBox* box, StartThread& run)
{
    FindFileReports reports;
    reports.ShowProgress = [this](FindFileThread* worker, int drawings) {
        ShowProgress(worker, drawings);
    };
    reports.FinishOne = [this](FindFileThread* worker) { FinishOne(worker); };
    reports.Log = [this](const QString& line) { DebugLog(line); };
    if (OptionsDlg)
        reports.StopOnFirstFind = OptionsDlg->StopOnFirstFindReader();
    // A BOINC client's busy slot holds its task's state, whatever the classic clients' file is.
    const ClientLocations::Kind kind = ClientLocations::KindOf(root);
    const SearchedName searchedName = kind == ClientLocations::Kind::BoincComputer
        ? [name = QString::fromLatin1(TaskStateFileName)]() -> const QString& { return name; }
    : OptionsDlg ? OptionsDlg->SearchFileNameReader()
                 : [name = u"user_info.sah"_s]() -> const QString& { return name; };
    auto trouble = std::make_shared<WalkTrouble>();
    auto* worker = new FindFileThread(
        Dispatcher.Link(), root, box, Opener(root, trouble),
        Services.MountPoints ? Services.MountPoints() : QSet<QString>(), searchedName, run.Found,
        run.SuspendedThreads, std::move(reports), trouble,
        kind == ClientLocations::Kind::Share ? DirectoryWalk::NameInPath(&NetworkPathName)
                                             : nullptr);
    box->Worker = worker;
    worker->Start();
    return worker;
}

void TSearchForm::ShowProgress(FindFileThread* worker, int drawings)
{
    if (!worker->CheckBox) {
        DebugLog(u"ShowProgress: cbox is NULL in thread: "_s + QString::number(worker->ThreadID()));
        return;
    }
    QTreeWidgetItem* node = worker->CheckBox->Node;
    const QRect label = TreeView1->LabelRect(node);
    const int right = ProgressStrip::Right(TreeView1->viewport()->width());
    for (int i = 0; i < drawings; ++i)
        worker->ProgressPos = ProgressStrip::Advance(worker->ProgressPos, label.left(), right);
    SetStrip(node, worker->ProgressPos);
}

void TSearchForm::WipeStrip(QTreeWidgetItem* node)
{
    SetStrip(node, QVariant());
}

void TSearchForm::SetStrip(QTreeWidgetItem* node, const QVariant& position)
{
    // Not a change of the node's tick box, which is what the tree's change signal reports.
    m_syncingCheckState = true;
    node->setData(0, ProgressRole, position);
    m_syncingCheckState = false;
}

void TSearchForm::FinishOne(FindFileThread* worker)
{
    NodeCheckBox* box = worker->CheckBox;
    if (!box)
        return;
    WipeStrip(box->Node);
    if (worker->Trouble->kind() != WalkTrouble::None) {
        const QString why = worker->Trouble->Text();
        m_incomplete << box->Node->text(0) + u" ("_s + why + u')';
        box->Node->setToolTip(0, box->Node->text(0) + u": "_s + why);
    }
    UpdateLoginButton();
    if (--RunningCount <= 0) {
        UpdateButton->setEnabled(true);
        FindButton->setEnabled(true);
        StopButton->setEnabled(false);
    }
    RedrawStatusBar();
    DebugLog(QString::number(worker->ThreadID()) + u" finished"_s);
    box->Worker = nullptr;
    if (Scheduler)
        Scheduler->Wake();
}

void TSearchForm::DebugLog(const QString& line)
{
    if (Services.DebugLine && !line.isEmpty())
        Services.DebugLine(line);
}

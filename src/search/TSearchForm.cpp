#include "TSearchForm.h"

#include "BoincComputers.h"
#include "FindFileThread.h"
#include "MountTable.h"
#include "NetworkScan.h"
#include "NetworkTreeLoader.h"
#include "PageWidgets.h"
#include "SearchPictures.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "StartThread.h"
#include "StatusPanel.h"
#include "TOKFilterDlg.h"
#include "TSearchOptionsDlg.h"

#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QSysInfo>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {
// The designed client area; the controls keep their distance to the edges they are anchored to.
constexpr int DesignWidth = 392;
constexpr int DesignHeight = 374;
constexpr int StatusHeight = 19;

// A button of this window: Enter in the tree or an edit never presses one by chance.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& hint, const QRect& place)
{
    QPushButton* button = PageWidgets::Button(parent, name, caption, hint, place);
    button->setAutoDefault(false);
    return button;
}

} // namespace

SearchServices SearchServices::Real()
{
    SearchServices services;
    services.HostName = [] { return QSysInfo::machineHostName(); };
    services.FixedDrives = [] { return MountTable::Current().FixedDrives(); };
    services.Environment = NetworkEnvironment::Real();
    services.ShowMessage = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, u"Vantorel"_s, text, QMessageBox::Ok);
    };
    services.ExecDialog = [](QDialog* dialog) { return dialog->exec(); };
    services.SaveOptionsTicked = [] { return false; };
    services.Confirm = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, u"Vantorel"_s, question) == QMessageBox::Yes;
    };
    services.MountPoints = [] {
        QSet<QString> points;
        const MountTable table = MountTable::Current();
        for (const MountEntry& entry : table.Entries())
            points.insert(entry.mountPoint.endsWith(u'/') ? entry.mountPoint
                                                          : entry.mountPoint + u'/');
        return points;
    };
    return services;
}

TSearchForm::TSearchForm(QWidget* parent, SearchServices services)
    : QDialog(parent), Services(std::move(services))
{
    setObjectName(u"SearchForm"_s);
    setWindowTitle(u"SearchForm"_s);
    PageWidgets::UseDesignFont(this);
    // Pushed in number order because MakeNode uses the picture number directly as the index, which
    // needs imgNone to be 0.
    for (int index = imgNone; index <= imgFound; ++index)
        ImageList1.push_back(SearchPictures::Picture(index));
    // The controls come before the loader is connected, since NetworkBusy writes to NetworkStatus.
    BuildControls();
    m_loader = new NetworkTreeLoader(Dispatcher.Link(), this);
    m_loader->OnListed =
        [this](QTreeWidgetItem* parent, const std::optional<NetworkResource>& container,
               const NetworkEnumeration& listed) { return AddListed(parent, container, listed); };
    connect(m_loader, &NetworkTreeLoader::busyChanged, this, &TSearchForm::NetworkBusy);
}

TSearchForm::~TSearchForm()
{
    // Workers still walking (the program is closing) must let go of the tree before it goes;
    // the debug log may already be gone.
    Services.DebugLine = nullptr;
    FormClose();
    m_loader->Abandon();
    // The busy cursor is set on the parent, which can outlive this window and would otherwise keep
    // it.
    if (parentWidget())
        parentWidget()->unsetCursor();
}

void TSearchForm::BuildControls()
{
    setMinimumSize(300, 380);
    resize(DesignWidth, DesignHeight);
    GroupBox1 = new QGroupBox(u"Search for Seti Clients"_s, this);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    TreeView1 = new ShareTreeView(GroupBox1);
    TreeView1->setObjectName(u"TreeView1"_s);
    TreeView1->setToolTip(u"Use to select places to look for SETI's"_s);
    TreeView1->setAccessibleName(u"Places to search"_s);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &ShareTreeView::boxClicked, this, &TSearchForm::BoxClick);
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, &TSearchForm::ShowTreeMenu);
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
        // A screen reader's toggle changes the node's check state: it is a click on the box.
        NodeCheckBox* box = BoxOf(node);
        if (m_syncingCheckState || !box)
            return;
        if ((node->checkState(0) != Qt::Unchecked) != box->Ticked())
            BoxClick(node);
        else
            SetBoxState(node, box->CheckState);
    });

    SelectAllButton = MakeButton(this, u"SelectAllButton"_s, u"Select &ALL"_s,
                                 u"Select all Shares"_s, {313, 10, 75, 25});
    ClearAllButton = MakeButton(this, u"ClearAllButton"_s, u"C&lear ALL"_s, u"Clear All Shares"_s,
                                {313, 38, 75, 25});
    FilterButton = MakeButton(this, u"FilterButton"_s, u"&Filter"_s, u"Select using a Filter"_s,
                              {313, 66, 75, 25});
    OptionButton =
        MakeButton(this, u"OptionButton"_s, u"&Options"_s, u"Set the Options"_s, {313, 94, 75, 25});
    FindButton =
        MakeButton(this, u"FindButton"_s, u"&Search"_s, u"Start Search"_s, {313, 126, 75, 49});
    StopButton = MakeButton(this, u"StopButton"_s, u"S&top Search"_s, u"Stop all search threads"_s,
                            {313, 182, 75, 25});
    StopButton->setEnabled(false);
    ShowSetiButton = MakeButton(this, u"ShowSetiButton"_s, u"S&how Seti(s)"_s,
                                u"Expand to all SETI's found"_s, {313, 212, 75, 25});
    // The way to a login given up on or refused, for the keyboard and screen readers as for
    // the mouse; the tree's menu has it too.
    LoginButton = MakeButton(this, u"LoginButton"_s, u"Log &In…"_s,
                             u"Ask again for the login of the share or BOINC client chosen"_s,
                             {313, 242, 75, 25});
    LoginButton->setEnabled(false);
    UpdateButton = MakeButton(this, u"UpdateButton"_s, u"OK"_s, u"Close dialog and update list"_s,
                              {313, 297, 75, 25});
    UpdateButton->setEnabled(false);
    CancelButton = MakeButton(this, u"CancelButton"_s, u"Cancel"_s, u"Cancel with no changes"_s,
                              {313, 326, 75, 25});
    connect(SelectAllButton, &QPushButton::clicked, this, &TSearchForm::SelectAllClick);
    connect(ClearAllButton, &QPushButton::clicked, this, &TSearchForm::ClearAllClick);
    connect(FilterButton, &QPushButton::clicked, this, &TSearchForm::FilterButtonClick);
    connect(OptionButton, &QPushButton::clicked, this, &TSearchForm::OptionButtonClick);
    connect(FindButton, &QPushButton::clicked, this, &TSearchForm::FindButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TSearchForm::StopButtonClick);
    connect(ShowSetiButton, &QPushButton::clicked, this, &TSearchForm::ShowSetiButtonClick);
    connect(LoginButton, &QPushButton::clicked, this, &TSearchForm::LoginButtonClick);
    // The tree's own selection model answers for the current node (see ShareTreeView).
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TSearchForm::UpdateLoginButton);
    connect(UpdateButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(u"StatusBar"_s);
    StatusBar->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(u"Seti's Found: 0"_s, StatusBar);
    StatusPanel0->setObjectName(u"StatusPanel0"_s);
    StatusPanel0->setMinimumWidth(100);
    NetworkStatus = new QLabel(StatusBar);
    NetworkStatus->setObjectName(u"NetworkStatus"_s);
    NetworkStatus->setTextFormat(Qt::PlainText);
    StatusPanel1 = new StatusPanel(StatusBar);
    StatusPanel1->setObjectName(u"StatusPanel1"_s);
    StatusPanel1->DrawPanel = [this](QPainter& painter, const QRect& rect) {
        StatusBarDrawPanel(painter, rect);
    };
    StatusBar->addWidget(StatusPanel0);
    StatusBar->addWidget(NetworkStatus, 1);
    StatusBar->addPermanentWidget(StatusPanel1);
    // The window never gets so narrow that the status bar cuts its longest text.
    NetworkStatus->setMinimumWidth(NetworkStatus->fontMetrics().horizontalAdvance(NetworkBusyText) +
                                   2 * NetworkStatus->frameWidth() + 4);
    setMinimumWidth(std::max(minimumWidth(), StatusBar->minimumSizeHint().width()));
    FindButton->setFocus();
}

void TSearchForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int dx = width() - DesignWidth;
    const int dy = height() - DesignHeight;
    GroupBox1->setGeometry(0, 0, 305 + dx, 354 + dy);
    TreeView1->setGeometry(4, 15, 297 + dx, 335 + dy);
    for (QPushButton* button : {SelectAllButton, ClearAllButton, FilterButton, OptionButton,
                                FindButton, StopButton, ShowSetiButton, LoginButton})
        button->move(313 + dx, button->y());
    UpdateButton->move(313 + dx, 297 + dy);
    CancelButton->move(313 + dx, 326 + dy);
    StatusBar->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
}

void TSearchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSearchForm::hideEvent(QHideEvent* event)
{
    // A listing still running would fill a tree nobody looks at; the next showing lists afresh.
    m_loader->Abandon();
    m_probes.clear();
    QDialog::hideEvent(event);
}

void TSearchForm::FormShow()
{
    // Comes before ClearTree because the scheduler's CurrentNode and the nodes named in a run's
    // finds are bare pointers into the tree that ClearTree deletes.
    WaitForScheduler();
    UpdateButton->setEnabled(true);
    ClearTree();
    // Paints the emptied window at once, since the local branch is built before control returns to
    // the event loop.
    repaint();
    BuildLocalBranch();
    // Loaded before the listing starts, because Browser() passes on the names held at that moment.
    m_namedServers = SettingsStore::LoadSearchServers();
    ListBoincClients();
    EnumNetResources(Root());
    FoundCount = 0;
    m_incomplete.clear();
    RunningCount = 0;
    SuspendedCount = 0;
    StatusPanel0->setText(u"Seti(s) Found: 0"_s);
    RedrawStatusBar();
    if (OptionsDlg)
        OptionsDlg->LoadSearchOptions();
    if (Services.DebugClear)
        Services.DebugClear();
    // The tree is whole once the network has been listed.
    m_treeLogged = false;
    // An idle loader means there is nothing to wait for, so the tree is logged now. Otherwise
    // NetworkBusy does it when the listing ends, and m_treeLogged keeps it to one dump per
    // showing. DebugClear has to run earlier, or it would wipe the dump.
    if (!m_loader->Busy())
        WriteTreeToDebugLog();
    FindButton->setFocus();
}

void TSearchForm::WriteTreeToDebugLog()
{
    if (m_treeLogged || !Services.DebugLine)
        return;
    m_treeLogged = true;
    // Addresses as upper-case hexadecimal, at least eight digits.
    const auto address = [](const void* pointer) {
        // A pointer of 0x7f3a2c is written as 007F3A2C, and a null one as 00000000.
        return QString::number(reinterpret_cast<quintptr>(pointer), 16)
            .toUpper()
            .rightJustified(8, u'0');
    };
    int index = 0;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it, ++index) {
        // Nodes without a box are counted but not written, so the numbers can have gaps: the root
        // has no box and takes 0, which makes the first line number 1 or higher. The four texts
        // are filled in by one arg call, so a caption holding something like %3 is not taken for a
        // placeholder.
        if (const NodeCheckBox* box = BoxOf(*it))
            Services.DebugLine(u"%1 : %2 p: %3 cbox: %4 cboxp: %5"_s.arg(index).arg(
                (*it)->text(0), address((*it)->parent()), address(box), address(TreeView1)));
    }
}

void TSearchForm::SelectAllClick()
{
    // Starts at the root's children because the root has no box and CheckSubtree would return at
    // once.
    if (QTreeWidgetItem* root = Root())
        for (int i = 0; i < root->childCount(); ++i)
            CheckSubtree(root->child(i), true);
}

void TSearchForm::ClearAllClick()
{
    if (QTreeWidgetItem* root = Root())
        for (int i = 0; i < root->childCount(); ++i)
            CheckSubtree(root->child(i), false);
}

void TSearchForm::FilterButtonClick()
{
    if (!FilterDlg || Services.ExecDialog(FilterDlg) != QDialog::Accepted)
        return;
    const QString filter = FilterDlg->FilterEdit->text();
    if (filter.isEmpty())
        return;
    const QLocale locale;
    const QString wanted = locale.toUpper(filter);
    std::vector<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        nodes.push_back(*it);
    for (QTreeWidgetItem* node : nodes) {
        if (locale.toUpper(node->text(0)).contains(wanted)) {
            // Adds ticks and clears none; a match takes its whole subtree along, matching or not.
            // A matching find has no box itself, but UpdateParents still ticks the place it was
            // found in.
            CheckSubtree(node, true);
            UpdateParents(node->parent(), true);
        }
    }
}

void TSearchForm::OptionButtonClick()
{
    if (!OptionsDlg)
        return;
    OptionsDlg->LoadSearchOptions();
    // The dialog object is reused, so a cancelled edit would stay in its controls. The values from
    // before it opened are kept and put back unless it is accepted.
    const TSearchOptionsDlg::Values opened = OptionsDlg->TakeValues();
    if (Services.ExecDialog(OptionsDlg) == QDialog::Accepted)
        OptionsDlg->SaveSearchOptions(Services.SaveOptionsTicked && Services.SaveOptionsTicked());
    else
        OptionsDlg->PutValues(opened);
}

void TSearchForm::ShowTreeMenu(const QPoint& position)
{
    QTreeWidgetItem* node = TreeView1->itemAt(position);
    QMenu menu(this);
    QAction* add = menu.addAction(u"Add Server…"_s);
    QAction* remove = nullptr;
    if (node && node->parent() && node->parent() == m_provider &&
        m_namedServers.contains(node->text(0).mid(6))) {
        remove = menu.addAction(u"Remove Server"_s);
        remove->setEnabled(!Scheduler);
    }
    // A share or server the user declined a login for stays declined until asked for here.
    QAction* login = nullptr;
    if (node && node == LoginNode())
        login = menu.addAction(u"Log In…"_s);
    QAction* scan = nullptr;
    // On the branch of what answers, or anywhere while nothing has.
    if (!m_boincBranch || node == m_boincBranch) {
        scan = menu.addAction(u"Scan the local network"_s);
        scan->setEnabled(!m_scan);
    }
    QAction* chosen = menu.exec(TreeView1->viewport()->mapToGlobal(position));
    if (chosen && chosen == login) {
        TreeView1->setCurrentItem(node);
        LoginButtonClick();
        return;
    }
    if (chosen && chosen == scan) {
        ScanLocalNetwork();
        return;
    }
    if (chosen == add) {
        bool ok = false;
        const QString name = QInputDialog::getText(
            this, u"Add Server"_s,
            u"Server name or address, with :port for a share server or BOINC client on a port "
            u"of its own:"_s,
            QLineEdit::Normal, QString(), &ok);
        if (ok && !name.trimmed().isEmpty())
            AddNamedServer(name);
    } else if (remove && chosen == remove) {
        RemoveNamedServer(node);
    }
}

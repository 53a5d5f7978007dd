#include "TSearchForm.h"

#include "BoincComputers.h"
#include "FindFileThread.h"
#include "MountTable.h"
#include "NetworkScan.h"
#include "NetworkTreeLoader.h"
#include "PageWidgets.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "ServerNames.h"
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
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The designed client area; the controls keep their distance to the edges they are anchored to.
constexpr int DesignWidth = 392;
const QString BusyText = QStringLiteral("Listing the network…");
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

void CollectBoxes(const QTreeWidgetItem* node, std::vector<const NodeCheckBox*>& boxes)
{
    boxes.push_back(BoxOf(node));
    for (int i = 0; i < node->childCount(); ++i)
        CollectBoxes(node->child(i), boxes);
}

int PictureOfResource(const NetworkResource& resource, bool topLevel)
{
    if (topLevel)
        return imgNetwork;
    switch (resource.kind) {
    case NetworkResource::Domain:
        return imgDomain;
    case NetworkResource::Server:
        return imgComputer;
    case NetworkResource::ShareContainer:
    case NetworkResource::DiskShare:
        return imgShare;
    default:
        return imgNetwork;
    }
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
    for (int index = imgNone; index <= imgFound; ++index)
        ImageList1.push_back(SearchPictures::Picture(index));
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
    NetworkStatus->setMinimumWidth(NetworkStatus->fontMetrics().horizontalAdvance(BusyText) +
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
    WaitForScheduler();
    UpdateButton->setEnabled(true);
    ClearTree();
    repaint();
    BuildLocalBranch();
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
        return QString::number(reinterpret_cast<quintptr>(pointer), 16)
            .toUpper()
            .rightJustified(8, u'0');
    };
    int index = 0;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it, ++index) {
        if (const NodeCheckBox* box = BoxOf(*it))
            Services.DebugLine(u"%1 : %2 p: %3 cbox: %4 cboxp: %5"_s.arg(index).arg(
                (*it)->text(0), address((*it)->parent()), address(box), address(TreeView1)));
    }
}

void TSearchForm::ClearTree()
{
    m_loader->Abandon();
    m_errorShown = false;
    m_provider = nullptr;
    m_boincBranch = nullptr;
    m_probes.clear();
    m_portProbes.clear();
    m_heldErrors.clear();
    if (m_scan)
        EndScan(u"stopped"_s);
    m_scanText.clear();
    UpdateLoginButton();
    TreeView1->clear();
    m_boxes.clear();
}

QTreeWidgetItem* TSearchForm::Root() const
{
    return TreeView1->topLevelItem(0);
}

QTreeWidgetItem* TSearchForm::AddNode(QTreeWidgetItem* parent, const QString& caption, int picture,
                                      bool boxed, const QString& location)
{
    QTreeWidgetItem* node = MakeNode(caption, picture, boxed, location);
    if (parent) {
        InsertNodes(parent, {node});
        if (picture != imgFound)
            parent->setExpanded(true);
    } else {
        m_syncingCheckState = true;
        TreeView1->addTopLevelItem(node);
        m_syncingCheckState = false;
    }
    return node;
}

void TSearchForm::AddFoundNodes(QTreeWidgetItem* parent, const QStringList& locations)
{
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(locations.size());
    for (const QString& location : locations)
        nodes << MakeNode(DisplayPath(location), imgFound, false, location);
    InsertNodes(parent, nodes);
}

// Nodes going into the tree carry check states already: that is no user's toggle.
void TSearchForm::InsertNodes(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& nodes)
{
    m_syncingCheckState = true;
    ShareTreeView::InsertSorted(parent, nodes);
    m_syncingCheckState = false;
    // The first node put in the tree may have become the current one unannounced.
    UpdateLoginButton();
}

QTreeWidgetItem* TSearchForm::MakeNode(const QString& caption, int picture, bool boxed,
                                       const QString& location)
{
    auto* node = new QTreeWidgetItem(QStringList{caption});
    if (!location.isEmpty() && location != caption)
        node->setData(0, LocationRole, location);
    // A find's path may be cut to fit: its hint holds it whole.
    if (picture == imgFound)
        node->setToolTip(0, caption);
    node->setIcon(0, ImageList1[static_cast<size_t>(picture)]);
    node->setData(0, PictureRole, picture);
    node->setData(0, StatePictureRole, boxed ? int(imgCheckSlot) : int(imgNone));
    if (boxed) {
        m_boxes.push_back(std::make_unique<NodeCheckBox>(node));
        node->setData(0, BoxRole, QVariant::fromValue<void*>(m_boxes.back().get()));
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        MirrorBoxState(node, Unchecked);
    } else {
        // Nothing to tick: no box for screen readers to offer either.
        node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
    }
    return node;
}

void TSearchForm::BuildLocalBranch()
{
    QWidget* window = parentWidget();
    if (window)
        window->setCursor(Qt::WaitCursor);
    QTreeWidgetItem* root = AddNode(nullptr, u"Local Computer"_s, imgDomain, false);
    const QString host = Services.HostName ? Services.HostName() : QString();
    if (!host.isEmpty()) {
        QTreeWidgetItem* computer = AddNode(root, host, imgComputer, true);
        for (const QString& drive : Services.FixedDrives ? Services.FixedDrives() : QStringList())
            AddNode(computer, drive, imgDrive, true);
    }
    root->setExpanded(true);
    if (window)
        window->unsetCursor();
}

std::shared_ptr<NetworkShares> TSearchForm::Network()
{
    if (!Services.Network)
        Services.Network = NetworkShares::CreateSmb();
    return Services.Network;
}

std::shared_ptr<NetworkBrowser> TSearchForm::Browser()
{
    auto browser = std::make_shared<NetworkBrowser>(Network(), Services.Environment);
    browser->SetNamedServers(m_namedServers);
    return browser;
}

void TSearchForm::EnumNetResources(QTreeWidgetItem* parent)
{
    m_loader->Start(Browser(), parent);
}

std::vector<QTreeWidgetItem*>
TSearchForm::AddListed(QTreeWidgetItem* parent, const std::optional<NetworkResource>& container,
                       const NetworkEnumeration& listed)
{
    std::vector<QTreeWidgetItem*> made;
    switch (listed.status) {
    case NetworkEnumeration::NoNetwork:
        AddNode(parent, u"No Network"_s, imgDomain, false);
        break;
    case NetworkEnumeration::NotContainer:
        SayOnce(u"I blew it here - tell me about the problem."_s);
        break;
    case NetworkEnumeration::Error:
        if (!container || !HoldNetError(container->url, listed.error))
            ReportNetError(listed.error);
        break;
    case NetworkEnumeration::Ok:
        break;
    }
    // Thousands of servers named by hand go into the tree in one insertion.
    QList<QTreeWidgetItem*> nodes;
    for (const NetworkResource& resource : listed.resources) {
        const bool topLevel = !container;
        const QString caption = topLevel && resource.remoteName.isEmpty()
                                    ? u"Network Neighborhood"_s
                                    : resource.remoteName;
        QTreeWidgetItem* node = MakeNode(caption, PictureOfResource(resource, topLevel), true,
                                         resource.container ? QString() : resource.url);
        if (topLevel && !m_provider)
            m_provider = node;
        made.push_back(resource.container ? node : nullptr);
        nodes << node;
    }
    if (!nodes.isEmpty()) {
        InsertNodes(parent, nodes);
        parent->setExpanded(true);
    }
    return made;
}

void TSearchForm::ReportNetError(const QString& text)
{
    SayOnce(u"Network Error: "_s + text + u" on "_s + NetworkShares::ProviderName());
}

void TSearchForm::SayOnce(const QString& text)
{
    // One message per showing: a network that fails tends to fail at every level.
    if (m_errorShown)
        return;
    m_errorShown = true;
    // Said once the listing in hand is done with: the message waits for the user, and the
    // listings behind this one must go on filling the tree meanwhile.
    QMetaObject::invokeMethod(
        this, [this, text] { Services.ShowMessage(this, text); }, Qt::QueuedConnection);
}

bool TSearchForm::NetworkListing() const
{
    return m_loader->Busy();
}

void TSearchForm::NetworkBusy(bool busy)
{
    if (!busy)
        WriteTreeToDebugLog();
    NetworkStatus->setText(busy && !m_scan ? BusyText : m_scanText);
    if (QWidget* window = parentWidget()) {
        if (busy)
            window->setCursor(Qt::BusyCursor);
        else
            window->unsetCursor();
    }
}

void TSearchForm::SetBoxState(QTreeWidgetItem* node, NodeCheckState state)
{
    NodeCheckBox* box = BoxOf(node);
    if (!box)
        return;
    box->CheckState = state;
    MirrorBoxState(node, state);
    TreeView1->UpdateBox(node);
}

void TSearchForm::MirrorBoxState(QTreeWidgetItem* node, NodeCheckState state)
{
    m_syncingCheckState = true;
    node->setCheckState(0, state == Checked   ? Qt::Checked
                           : state == Partial ? Qt::PartiallyChecked
                                              : Qt::Unchecked);
    // Not every screen reader bridge tells a mixed check state from an empty one: the
    // description says it in words.
    node->setData(0, Qt::AccessibleDescriptionRole,
                  state == Checked   ? u"Ticked"_s
                  : state == Partial ? u"Partly ticked"_s
                                     : u"Not ticked"_s);
    m_syncingCheckState = false;
}

void TSearchForm::CheckSubtree(QTreeWidgetItem* node, bool ticked)
{
    if (!node || !BoxOf(node))
        return;
    const NodeCheckState state = ticked ? Checked : Unchecked;
    SetBoxState(node, state);
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        if (child->childCount() > 0)
            CheckSubtree(child, ticked);
        SetBoxState(child, state);
    }
}

void TSearchForm::UpdateParents(QTreeWidgetItem* node, bool ticked)
{
    for (; node && BoxOf(node); node = node->parent()) {
        const NodeCheckState state = ticked ? Checked : Unchecked;
        SetBoxState(node, AllChildrenInState(node, state) ? state : Partial);
    }
}

bool TSearchForm::AllChildrenInState(QTreeWidgetItem* node, NodeCheckState state) const
{
    for (int i = 0; i < node->childCount(); ++i) {
        const NodeCheckBox* box = BoxOf(node->child(i));
        if (box && box->CheckState != state)
            return false;
    }
    return true;
}

void TSearchForm::BoxClick(QTreeWidgetItem* node)
{
    NodeCheckBox* box = BoxOf(node);
    if (!box)
        return;
    CheckSubtree(node, box->CheckState == Unchecked);
    UpdateParents(node->parent(), box->Ticked());
}

void TSearchForm::SelectAllClick()
{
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
    const TSearchOptionsDlg::Values opened = OptionsDlg->TakeValues();
    if (Services.ExecDialog(OptionsDlg) == QDialog::Accepted)
        OptionsDlg->SaveSearchOptions(Services.SaveOptionsTicked && Services.SaveOptionsTicked());
    else
        OptionsDlg->PutValues(opened);
}

bool TSearchForm::AddNamedServer(const QString& typed)
{
    const QString name = typed.trimmed();
    if (!ServerNames::IsValid(name)) {
        Services.ShowMessage(
            this, u"\"%1\" is not a server name. Give a host name or an address, "
                  "with \":port\" after it if the server uses another port."_s.arg(name));
        return false;
    }
    if (m_namedServers.contains(name, Qt::CaseInsensitive))
        return true;
    m_namedServers << name;
    if (Services.SaveOptionsTicked && Services.SaveOptionsTicked())
        SettingsStore::SaveSearchServers(m_namedServers);
    if (!m_provider) {
        // Nothing of the network was shown ("No Network"): list it again, with this server.
        for (int i = Root()->childCount() - 1; i >= 0; --i)
            if (PictureOf(Root()->child(i)) != imgComputer)
                delete Root()->takeChild(i);
        m_loader->Abandon();
        EnumNetResources(Root());
        return true;
    }
    if (const auto named = PortOfNamedServer(name))
        ProbeBoinc({{name, named->first, named->second, name}});
    else if (const QString host = QUrl(u"//"_s + name).host(); !host.isEmpty())
        ProbeBoinc({{host, host, Services.BoincPort, QString()}});
    const QString url = u"smb://"_s + name;
    QTreeWidgetItem* server = AddNode(m_provider, url, imgComputer, true);
    m_loader->Start(Browser(), server, NetworkResource{NetworkResource::Server, url, true, url});
    return true;
}

void TSearchForm::RemoveNamedServer(QTreeWidgetItem* node)
{
    // A run's finds point at the nodes they were made under until the run has ended.
    if (!node || node->parent() != m_provider || Scheduler)
        return;
    const QString name = node->text(0).mid(6); // after "smb://"
    const int index = m_namedServers.indexOf(name);
    if (index < 0)
        return;
    m_namedServers.removeAt(index);
    if (Services.SaveOptionsTicked && Services.SaveOptionsTicked())
        SettingsStore::SaveSearchServers(m_namedServers);
    RemoveNode(node);
}

void TSearchForm::RemoveNode(QTreeWidgetItem* node)
{
    // A listing still under way below the node must not come back to it.
    m_loader->Forget(node);
    QTreeWidgetItem* parent = node->parent();
    std::vector<const NodeCheckBox*> gone;
    CollectBoxes(node, gone);
    for (const NodeCheckBox* box : gone)
        if (box && box->Worker) {
            StopWorker(box->Worker);
            box->Worker->CheckBox = nullptr;
        }
    delete parent->takeChild(parent->indexOfChild(node));
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [&](const std::unique_ptr<NodeCheckBox>& box) {
                                     return std::find(gone.begin(), gone.end(), box.get()) !=
                                            gone.end();
                                 }),
                  m_boxes.end());
    UpdateParents(parent, BoxOf(parent) && BoxOf(parent)->Ticked());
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

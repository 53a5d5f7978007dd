#pragma once

#include "BoincProbe.h"
#include "DirectoryWalk.h"
#include "MainThreadDispatcher.h"
#include "NetworkBrowser.h"
#include "NodeCheckBox.h"
#include "ScanPlan.h"

#include <QDialog>
#include <QIcon>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BoincComputers;
class FindFileThread;
class NetworkScan;
class NetworkTreeLoader;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidgetItem;
class ShareTreeView;
class StartThread;
class StatusPanel;
class TOKFilterDlg;
class TSearchOptionsDlg;
class WalkTrouble;

// What the search window needs from the computer and the rest of the program; tests put
// scripted ones in their place.
struct SearchServices
{
    std::function<QString()> HostName;
    std::function<QStringList()> FixedDrives;
    std::shared_ptr<NetworkShares> Network;
    // The BOINC clients read over their port; made at first use when not given.
    std::shared_ptr<BoincComputers> Boinc;
    // The port BOINC clients are looked for on.
    quint16 BoincPort = 31416;
    // What answers BOINC's greeting on a host's port; empty: the real probe, within a few
    // seconds. Runs on the prober's thread, one port at a time.
    std::function<BoincProbe::Answer(const QString& host, quint16 port)> ProbeBoinc;
    // This computer's IPv4 networks, as a scan of them sees them; empty: the interfaces'.
    std::function<std::vector<ScanPlan::LocalNetwork>()> LocalNetworks;
    // A modal question with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& question)> Confirm;
    NetworkEnvironment Environment;
    std::function<void(QWidget* parent, const QString& text)> ShowMessage;
    // Runs a dialog modally; returns its result.
    std::function<int(QDialog* dialog)> ExecDialog;
    // Whether the main window's "Save options on exit" is ticked now.
    std::function<bool()> SaveOptionsTicked;
    // The debug log, when the program keeps one: clear it, add a line.
    std::function<void()> DebugClear;
    std::function<void(const QString& line)> DebugLine;
    // Where a search's walk lists a directory; null: local paths on this computer, smb:// URLs
    // through Network.
    DirectoryWalk::Opener OpenDirectory;
    // The mount points of this computer, each ending with "/": a walk leaves them to their own
    // drive nodes.
    std::function<QSet<QString>()> MountPoints;
    static SearchServices Real();
};

// The search window: a tree of this computer's drives and the network's shares, each with a
// tick box; the ticked ones are what a search walks. Built again every time it is shown.
class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr,
                         SearchServices services = SearchServices::Real());
    ~TSearchForm() override;

    MainThreadDispatcher Dispatcher;
    SearchServices Services;
    // The program's filter and options dialogs, created once at start-up.
    TOKFilterDlg* FilterDlg = nullptr;
    TSearchOptionsDlg* OptionsDlg = nullptr;

    QGroupBox* GroupBox1;
    ShareTreeView* TreeView1;
    QPushButton* SelectAllButton;
    QPushButton* ClearAllButton;
    QPushButton* FilterButton;
    QPushButton* OptionButton;
    QPushButton* FindButton;
    QPushButton* StopButton;
    QPushButton* ShowSetiButton;
    QPushButton* LoginButton;
    QPushButton* UpdateButton;
    QPushButton* CancelButton;
    QStatusBar* StatusBar;
    QLabel* StatusPanel0;
    StatusPanel* StatusPanel1;
    QLabel* NetworkStatus;
    std::vector<QIcon> ImageList1;

    qint32 FoundCount = 0;
    qint32 RunningCount = 0;
    qint32 SuspendedCount = 0;
    StartThread* Scheduler = nullptr;

    void FormShow();
    void BuildLocalBranch();
    void EnumNetResources(QTreeWidgetItem* parent);
    void ReportNetError(const QString& text);

    void CheckSubtree(QTreeWidgetItem* node, bool ticked);
    void UpdateParents(QTreeWidgetItem* node, bool ticked);
    bool AllChildrenInState(QTreeWidgetItem* node, NodeCheckState state) const;
    void BoxClick(QTreeWidgetItem* node);
    void SelectAllClick();
    void ClearAllClick();
    void FilterButtonClick();
    void OptionButtonClick();

    // The search run: its buttons, its status bar and what its scheduler and workers have the
    // main thread do.
    void FindButtonClick();
    void StopButtonClick();
    void ShowSetiButtonClick();
    void FormClose();
    void StatusBarDrawPanel(QPainter& painter, const QRect& rect);
    void RedrawStatusBar();
    int ThreadLimit() const;
    FindFileThread* StartWorker(const QString& root, NodeCheckBox* box, StartThread& run);
    void ShowProgress(FindFileThread* worker, int drawings);
    void FinishOne(FindFileThread* worker);
    void WipeStrip(QTreeWidgetItem* node);
    void SchedulerEnded(StartThread* scheduler);
    void DebugLog(const QString& line);
    // Shows the run's finds in the status bar, and what it could not search to its end.
    void ShowFoundCount();

    // The "BOINC clients" branch: this computer's client and those of the servers named by
    // hand, each listed once its port answers. Searching one finds the computer.
    void ListBoincClients();
    // A host's port to list under caption if a BOINC client answers there; namedServer, when
    // given, is the server named by hand with that port, shown as a share server only if BOINC
    // does not answer.
    struct BoincListing
    {
        QString caption;
        QString host;
        quint16 port = 0;
        QString namedServer;
    };
    void ProbeBoinc(std::vector<BoincListing> wanted);
    // The computer's node, made if it was not there.
    QTreeWidgetItem* AddBoincComputer(const QString& caption, const QString& location,
                                      const QString& hint = QString());
    QTreeWidgetItem* BoincBranch() const { return m_boincBranch; }
    // The name a find is added under: its node's caption for a BOINC computer; empty for any
    // other, which is given the usual name.
    QString SuggestedName(const QTreeWidgetItem* found) const;
    // "Scan the local network": probes every address of this computer's own IPv4 networks on
    // BOINC's port and the ports named, lists what answers (each client that answered found, as
    // a search finds it), and shows its progress in the status bar; Stop ends it. A network
    // wider than a /24 asks first.
    void ScanLocalNetwork();
    bool Scanning() const;
    // "Log In…" on a share, server or BOINC computer: its login is asked for afresh.
    void LoginButtonClick();
    // The node whose login "Log In…" would ask for, if any.
    QTreeWidgetItem* LoginNode() const;

    // Servers named by hand: added under the network's provider and listed at once.
    bool AddNamedServer(const QString& name);
    void RemoveNamedServer(QTreeWidgetItem* node);

    // A node with its picture, state picture and, when boxed, its tick box, in sorted place.
    // location: the node's address where it differs from its caption.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, int picture,
                             bool boxed, const QString& location = QString());
    // Found directories under a searched node, in sorted place, all at once.
    void AddFoundNodes(QTreeWidgetItem* parent, const QStringList& locations);
    QTreeWidgetItem* Root() const;
    bool NetworkListing() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    // OK, Cancel and the close box all end here.
    void done(int result) override;

private:
    // The status bar's word while the network is being listed.
    static inline const QString NetworkBusyText = QStringLiteral("Listing the network…");
    void BuildControls();
    void ClearTree();
    void SetBoxState(QTreeWidgetItem* node, NodeCheckState state);
    void MirrorBoxState(QTreeWidgetItem* node, NodeCheckState state);
    QTreeWidgetItem* MakeNode(const QString& caption, int picture, bool boxed,
                              const QString& location);
    void InsertNodes(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& nodes);
    std::vector<QTreeWidgetItem*> AddListed(QTreeWidgetItem* parent,
                                            const std::optional<NetworkResource>& container,
                                            const NetworkEnumeration& listed);
    void ShowTreeMenu(const QPoint& position);
    void NetworkBusy(bool busy);
    void SayOnce(const QString& text);
    void WriteTreeToDebugLog();
    void WaitForScheduler();
    // Asks a worker to stop, resumed first so that a paused one sees it; the debug line's part.
    static QString StopWorker(FindFileThread* worker);
    void CloseLoginDialogs();
    // Opens the directories of a walk from root, noting in trouble what keeps it from its end.
    DirectoryWalk::Opener Opener(const QString& root, const std::shared_ptr<WalkTrouble>& trouble);
    void SetStrip(QTreeWidgetItem* node, const QVariant& position);
    std::shared_ptr<NetworkShares> Network();
    std::shared_ptr<BoincComputers> Boinc();
    QTreeWidgetItem* BoincBranchNode();
    // The host and port of a server named by hand with a port.
    static std::optional<std::pair<QString, quint16>> PortOfNamedServer(const QString& server);
    static QString ClientTableLocation(const QString& location);
    void PortProbed(const QString& server, bool boinc);
    // Holds back the listing error of a server named with a port until its BOINC probe is in;
    // true when the error is not to be told now.
    bool HoldNetError(const QString& url, const QString& error);
    void DropServerNode(const QString& server);
    void RemoveNode(QTreeWidgetItem* node);
    void EndScan(const QString& how);
    void SetNetworkText(const QString& text);
    void UpdateLoginButton();
    // A browser over the network layer (made at first use) and the servers named now.
    std::shared_ptr<NetworkBrowser> Browser();

    // What the last run could not search to its end, one "name (why)" each.
    QString IncompleteText() const;
    QStringList m_incomplete;

    std::vector<std::unique_ptr<NodeCheckBox>> m_boxes;
    NetworkTreeLoader* m_loader;
    QStringList m_namedServers;
    QTreeWidgetItem* m_provider = nullptr;
    QTreeWidgetItem* m_boincBranch = nullptr;
    bool m_errorShown = false;
    bool m_syncingCheckState = false;
    bool m_treeLogged = true;
    class QEventLoop* m_waitingForScheduler = nullptr;
    bool m_watchingLimit = false;
    // Servers named with a port: whether BOINC answers there, once probed, and the listing
    // errors held until then; keys in folded case.
    QHash<QString, bool> m_portProbes;
    QHash<QString, QString> m_heldErrors;
    std::unique_ptr<NetworkScan> m_scan;
    // The probes of this showing's BOINC ports; dropped, they tell nothing more.
    std::vector<std::unique_ptr<NetworkScan>> m_probes;
    QString m_scanNetworks;
    QString m_scanText;
    int m_scanFound = 0;
    // Set when the window closes: a login asked for from here is no longer waited for.
    std::shared_ptr<std::atomic<bool>> m_loginCancel;
};

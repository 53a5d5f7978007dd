// The search window's "BOINC clients" branch: this computer's client, the servers named by hand
// on BOINC's port or their own, and a scan of this computer's own networks.
#include "TSearchForm.h"

#include "BoincComputers.h"
#include "NetworkScan.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// A client's port that has not answered by then is taken as closed: the branch shows what
// answers, and a computer that is off must not keep its place empty for long.
constexpr std::chrono::milliseconds ProbeTimeout{3000};

// Becomes a node's tool tip, put after the computer's caption and ": ", so it reads on from a
// name.
const QString ClosedHint = QStringLiteral(
    "Takes the connection and closes it at once, as a BOINC client does for a computer its "
    "remote_hosts.cfg does not name");
} // namespace

// Makes the client table at first use and keeps it in Services, so later calls share the one
// instance; a table handed in with the services is used as it is.
std::shared_ptr<BoincComputers> TSearchForm::Boinc()
{
    if (!Services.Boinc)
        Services.Boinc = std::make_shared<BoincComputers>(BoincComputers::ThisComputersPassword());
    return Services.Boinc;
}

// Reads the name as the authority part of a URL, which is why "//" goes in front: without it QUrl
// would not see a host. "nas:2000" gives host "nas" and port 2000; plain "nas" has port -1 and
// gives nothing, as does port 0.
std::optional<std::pair<QString, quint16>> TSearchForm::PortOfNamedServer(const QString& server)
{
    const QUrl url(u"//"_s + server);
    if (url.host().isEmpty() || url.port() <= 0)
        return std::nullopt;
    return std::make_pair(url.host(), quint16(url.port()));
}

void TSearchForm::ListBoincClients()
{
    // The host name serves as the caption alone; the probe itself goes to localhost.
    const QString here = Services.HostName ? Services.HostName() : QString();
    // This computer's client takes connections on loopback only, unless told otherwise.
    std::vector<BoincListing> wanted{
        {here.isEmpty() ? u"localhost"_s : here, u"localhost"_s, Services.BoincPort, QString()}};
    for (const QString& server : m_namedServers) {
        // A server named with a port is whatever answers there; without one, BOINC's port is
        // probed beside the share server's own.
        if (const auto named = PortOfNamedServer(server))
            wanted.push_back({server, named->first, named->second, server});
        else if (const QString host = QUrl(u"//"_s + server).host(); !host.isEmpty())
            wanted.push_back({host, host, Services.BoincPort, QString()});
    }
    ProbeBoinc(std::move(wanted));
}

// Groups the listings by host and port, so a port wanted twice is probed once and its answer goes
// to each listing that asked. With BoincPort 31416, the servers "nas" and "NAS:31416" both get the
// key "nas", newline, "31416": one target, two listings.
void TSearchForm::ProbeBoinc(std::vector<BoincListing> wanted)
{
    // One prober for them all, a bounded number of connections at a time: however many servers
    // are named, the window makes no thread and holds no descriptor per server.
    auto listings = std::make_shared<QHash<QString, std::vector<BoincListing>>>();
    std::vector<BoincProbe::Target> targets;
    for (BoincListing& listing : wanted) {
        // An answer from an earlier probe is forgotten first, so that HoldNetError holds a new
        // listing error until this probe is in instead of judging it by the old answer.
        if (!listing.namedServer.isEmpty())
            m_portProbes.remove(listing.namedServer.toCaseFolded());
        const QString key = (listing.host + u'\n' + QString::number(listing.port)).toCaseFolded();
        std::vector<BoincListing>& same = (*listings)[key];
        if (same.empty())
            targets.push_back({listing.host, listing.port});
        // Moved last: the key and the target above are still read from the listing.
        same.push_back(std::move(listing));
    }
    // The reports run after this function has returned, so they share ownership of the table. The
    // key must be built just as above; a result without a match yields an empty list and is passed
    // over.
    const auto of = [listings](const BoincProbe::Result& result) {
        return listings->value(
            (result.target.host + u'\n' + QString::number(result.target.port)).toCaseFolded());
    };
    NetworkScan::Reports reports;
    reports.Found = [this, of](const BoincProbe::Result& result) {
        BoincSlot computer;
        computer.host = result.target.host;
        computer.port = result.target.port;
        for (const BoincListing& listing : of(result)) {
            AddBoincComputer(listing.caption, u"boinc://"_s + computer.Authority() + u'/',
                             result.answer == BoincProbe::Answer::ClosedAtOnce ? ClosedHint
                                                                               : QString());
            if (!listing.namedServer.isEmpty())
                PortProbed(listing.namedServer, true);
        }
    };
    // A port where BOINC does not answer adds no node. It matters just to a server named with that
    // port, whose held listing error can now be told.
    reports.Other = [this, of](const BoincProbe::Result& result) {
        for (const BoincListing& listing : of(result))
            if (!listing.namedServer.isEmpty())
                PortProbed(listing.namedServer, false);
    };
    // Added beside the probes already there, not in their place: AddNamedServer starts one more
    // while those of the first listing may still be running.
    m_probes.push_back(std::make_unique<NetworkScan>(Dispatcher.Link(), std::move(targets),
                                                     std::move(reports), ProbeTimeout,
                                                     Services.ProbeBoinc));
}

// The listing of a server and the probe of its port end in either order. If the listing failed
// first, its error waits in m_heldErrors and is settled here; if the probe is first, the answer
// stored here lets HoldNetError decide at once.
void TSearchForm::PortProbed(const QString& server, bool boinc)
{
    const QString key = server.toCaseFolded();
    m_portProbes.insert(key, boinc);
    // A port that is BOINC's is no share server's: its node goes, and its failed listing is
    // no news.
    if (boinc)
        DropServerNode(server);
    const auto held = m_heldErrors.find(key);
    if (held == m_heldErrors.end())
        return;
    // Copied before the erase, which leaves the iterator and what it pointed to invalid.
    const QString error = *held;
    m_heldErrors.erase(held);
    if (!boinc)
        ReportNetError(error);
}

// Three outcomes for a server named with a port: not yet probed, the error is kept and true
// returned; probed and not BOINC, false, so the caller reports it; BOINC, true, and the error is
// dropped. Other URLs give false straight away.
bool TSearchForm::HoldNetError(const QString& url, const QString& error)
{
    if (!IsNetworkPath(url))
        return false;
    const QString server = ServerOfNetworkPath(url);
    // The server must also be among the named ones, since PortProbed is called for those alone: an
    // error held for another would never be released.
    if (!PortOfNamedServer(server) || !m_namedServers.contains(server, Qt::CaseInsensitive))
        return false;
    const QString key = server.toCaseFolded();
    const auto probed = m_portProbes.constFind(key);
    if (probed == m_portProbes.cend()) {
        m_heldErrors.insert(key, error);
        return true;
    }
    if (!*probed)
        return false;
    // PortProbed may have asked for this before the listing had made the node, and then found
    // nothing to remove, so it is asked again here.
    DropServerNode(server);
    return true;
}

void TSearchForm::DropServerNode(const QString& server)
{
    const QString url = u"smb://"_s + server;
    // Out of the listing's way: it may still be reporting on the node.
    QMetaObject::invokeMethod(
        this,
        [this, url] {
            // Checked when the queued call runs, not when it was posted, as either may have
            // changed in between. During a search the node stays, because the run's finds point at
            // the nodes they were made under.
            if (!m_provider || Scheduler)
                return;
            for (int i = 0; i < m_provider->childCount(); ++i)
                if (m_provider->child(i)->text(0).compare(url, Qt::CaseInsensitive) == 0) {
                    // Leaves the loop at once: after the removal the child indexes have shifted.
                    RemoveNode(m_provider->child(i));
                    return;
                }
        },
        Qt::QueuedConnection);
}

// The branch is made when something first needs it, a computer to list or a scan, so until then
// m_boincBranch is null and its users must check.
QTreeWidgetItem* TSearchForm::BoincBranchNode()
{
    if (!m_boincBranch) {
        m_boincBranch = AddNode(Root(), u"BOINC clients"_s, imgNetwork, true);
        m_boincBranch->setData(0, LocationRole, u"boinc://"_s);
        m_boincBranch->setToolTip(
            0, u"BOINC clients that answer; its menu scans this computer's networks for more"_s);
    }
    return m_boincBranch;
}

// The location identifies a computer, compared without regard to case. If it is listed already,
// that node is returned unchanged: the first caption and tool tip stay, whatever is passed now.
QTreeWidgetItem* TSearchForm::AddBoincComputer(const QString& caption, const QString& location,
                                               const QString& hint)
{
    QTreeWidgetItem* branch = BoincBranchNode();
    for (int i = 0; i < branch->childCount(); ++i)
        if (LocationOf(branch->child(i)).compare(location, Qt::CaseInsensitive) == 0)
            return branch->child(i);
    QTreeWidgetItem* node = AddNode(branch, caption, imgComputer, true, location);
    if (!hint.isEmpty())
        node->setToolTip(0, caption + u": "_s + hint);
    // A branch ticked whole takes its new computer along.
    if (const NodeCheckBox* box = BoxOf(branch); box && box->CheckState == Checked)
        CheckSubtree(node, true);
    return node;
}

// Gives a name to a find that is a whole BOINC computer; a location with anything left after the
// computer part gets an empty string.
QString TSearchForm::SuggestedName(const QTreeWidgetItem* found) const
{
    const QString location = ClientTableLocation(LocationOf(found));
    QString rest;
    const std::optional<BoincSlot> computer = BoincSlot::ComputerOf(location, &rest);
    if (!computer || !rest.isEmpty())
        return QString();
    // Climbs from the find to the node directly under the branch, which is the computer's, and
    // takes its caption. A find outside the branch falls through to the host, with the port when
    // it is not the default one.
    for (const QTreeWidgetItem* up = found->parent(); up; up = up->parent())
        if (m_boincBranch && up->parent() == m_boincBranch)
            return up->text(0);
    return computer->port == BoincSlot::DefaultPort ? computer->host : computer->Computer();
}

QString TSearchForm::ClientTableLocation(const QString& location)
{
    // A slot's location, as an earlier version found it, is its computer's.
    if (const std::optional<BoincSlot> slot = BoincSlot::Of(location))
        return u"boinc://"_s + slot->Authority() + u'/';
    return location;
}

void TSearchForm::ScanLocalNetwork()
{
    // One scan at a time: m_scan stays set until EndScan clears it, so a second request meanwhile
    // does nothing.
    if (m_scan)
        return;
    const ScanPlan::Plan plan =
        ScanPlan::Of(Services.LocalNetworks ? Services.LocalNetworks() : ScanPlan::ThisComputers());
    if (plan.addresses.empty()) {
        SetNetworkText(u"This computer has no network of its own to scan."_s);
        return;
    }
    const QString networks = plan.networks.join(u", "_s);
    if (plan.wide || plan.cut) {
        const QString question =
            u"Scanning %1 probes %2 addresses%3. Scan them?"_s.arg(networks)
                .arg(plan.addresses.size())
                .arg(plan.cut ? u" (only the part of a wider network around this computer)"_s
                              : QString());
        // Without a way to ask, the answer counts as No and nothing is probed.
        if (!Services.Confirm || !Services.Confirm(this, question))
            return;
    }
    // BOINC's own port, and every port the user named a server with.
    QList<quint16> ports{Services.BoincPort};
    // A port named twice is probed once per address. With BoincPort 31416 and servers "a:2000",
    // "b:2000" and "c", the ports are 31416 and 2000, so 254 addresses make 508 targets.
    for (const QString& server : m_namedServers)
        if (const auto named = PortOfNamedServer(server); named && !ports.contains(named->second))
            ports << named->second;
    std::vector<BoincProbe::Target> targets;
    targets.reserve(plan.addresses.size() * size_t(ports.size()));
    for (const quint32 address : plan.addresses)
        for (const quint16 port : ports)
            targets.push_back({ScanPlan::AddressText(address), port});
    // Kept in members because the progress and closing texts are put together later, from the
    // reports.
    m_scanNetworks = networks;
    m_scanFound = 0;
    NetworkScan::Reports reports;
    reports.Found = [this](const BoincProbe::Result& found) {
        ++m_scanFound;
        BoincSlot computer;
        computer.host = found.target.host;
        computer.port = found.target.port;
        const QString location = u"boinc://"_s + computer.Authority() + u'/';
        const bool answers = found.answer == BoincProbe::Answer::Boinc;
        QTreeWidgetItem* node = AddBoincComputer(
            found.target.port == BoincSlot::DefaultPort ? computer.host : computer.Computer(),
            location, answers ? QString() : ClosedHint);
        // A client that answered is found as a search would find it: OK adds it. One that
        // shuts this computer out is only listed.
        if (!answers)
            return;
        // The computer may hold a find already, from a search or an earlier scan; a second one
        // would list it twice and raise FoundCount wrongly.
        for (int i = 0; i < node->childCount(); ++i)
            if (PictureOf(node->child(i)) == imgFound)
                return;
        AddFoundNodes(node, {location});
        ++FoundCount;
        ShowFoundCount();
    };
    reports.Progress = [this](int probed, int total) {
        SetNetworkText(u"Scanning %1: %2 of %3 probed, %4 found…"_s.arg(m_scanNetworks)
                           .arg(probed)
                           .arg(total)
                           .arg(m_scanFound));
    };
    reports.Ended = [this] { EndScan(u"done"_s); };
    SetNetworkText(u"Scanning %1…"_s.arg(networks));
    // Opened before anything has answered, so that computers show as they are found.
    BoincBranchNode()->setExpanded(true);
    m_scan =
        std::make_unique<NetworkScan>(Dispatcher.Link(), std::move(targets), std::move(reports));
    StopButton->setEnabled(true);
}

bool TSearchForm::Scanning() const
{
    return m_scan != nullptr;
}

// Does nothing when no scan is running, so a repeated call neither rewrites the text nor touches
// the button.
void TSearchForm::EndScan(const QString& how)
{
    if (!m_scan)
        return;
    m_scan.reset();
    SetNetworkText(
        u"Scan of %1 %2: %3 BOINC client(s) found."_s.arg(m_scanNetworks, how).arg(m_scanFound));
    // Stop is shared with the search run, so it stays enabled while a scheduler or a worker is
    // still there.
    StopButton->setEnabled(Scheduler != nullptr || RunningCount > 0);
}

// The text is also remembered in m_scanText: NetworkBusy covers it with its own word during a
// listing and puts it back afterwards.
void TSearchForm::SetNetworkText(const QString& text)
{
    m_scanText = text;
    NetworkStatus->setText(text);
    NetworkStatus->setAccessibleName(text);
    NetworkStatus->setToolTip(text);
}

QTreeWidgetItem* TSearchForm::LoginNode() const
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return nullptr;
    const QString location = LocationOf(node);
    if (IsBoincPath(location))
        return PictureOf(node) == imgComputer && BoincSlot::ComputerOf(location) ? node : nullptr;
    const bool shareOrServer = PictureOf(node) == imgShare || PictureOf(node) == imgComputer;
    return shareOrServer && IsNetworkPath(location) ? node : nullptr;
}

void TSearchForm::UpdateLoginButton()
{
    LoginButton->setEnabled(LoginNode() != nullptr);
}

void TSearchForm::LoginButtonClick()
{
    QTreeWidgetItem* node = LoginNode();
    if (!node)
        return;
    const QString location = LocationOf(node);
    const QString caption = node->text(0);
    if (!IsBoincPath(location)) {
        // No login happens here. The remembered refusal is dropped, and the question comes when
        // the share is next opened.
        Network()->ForgetRefusal(location);
        SetNetworkText(
            u"The login of %1 is asked for at its next listing or search."_s.arg(caption));
        return;
    }
    // Asked at once: the user is waiting for the question, not for the next search.
    if (m_loginCancel)
        *m_loginCancel = true;
    m_loginCancel = std::make_shared<std::atomic<bool>>(false);
    SetNetworkText(u"Logging in to %1…"_s.arg(caption));
    QPointer<TSearchForm> self(this);
    const MainThreadLink link = Dispatcher.Link();
    // The check runs off the main thread, so it gets copies and shared pointers and leaves the
    // window alone; what concerns the window is posted back through the link.
    link.RunInBackground(
        [self, link, boinc = Boinc(), location, caption, cancel = m_loginCancel] {
            const BoincComputerCheck check =
                boinc->Check(location, [cancel] { return cancel->load(); });
            link.Post([self, location, caption, check, cancel] {
                // By now the window may be gone or the login called off; self is tested before
                // anything is used through it.
                if (!self || cancel->load())
                    return;
                const QString text = check.Answered()
                                         ? u"Logged in to the BOINC client %1."_s.arg(caption)
                                         : check.text;
                self->SetNetworkText(text);
                // The node is looked up again by location, since the one clicked may have been
                // removed during the check.
                for (int i = 0; self->m_boincBranch && i < self->m_boincBranch->childCount(); ++i)
                    if (QTreeWidgetItem* node = self->m_boincBranch->child(i);
                        LocationOf(node).compare(location, Qt::CaseInsensitive) == 0)
                        node->setToolTip(0, caption + u": "_s + text);
            });
        },
        tpLowest);
}

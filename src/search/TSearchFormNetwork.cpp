// The search window's network: the shares and servers listed into the tree, and the servers
// named by hand.
#include "TSearchForm.h"

#include "NetworkScan.h"
#include "NetworkTreeLoader.h"
#include "SearchPictures.h"
#include "ServerNames.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "StatusPanel.h"

#include <QLabel>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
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
    NetworkStatus->setText(busy && !m_scan ? NetworkBusyText : m_scanText);
    if (QWidget* window = parentWidget()) {
        if (busy)
            window->setCursor(Qt::BusyCursor);
        else
            window->unsetCursor();
    }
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

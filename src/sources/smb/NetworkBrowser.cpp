#include "NetworkBrowser.h"

#include "MountTable.h"
#include "PathExpansion.h"

#include <QNetworkInterface>

using namespace Qt::StringLiterals;

namespace {
// name: as the user named the server (with its port) or as the network listed it; inUrl: how
// it stands in the server's URL.
NetworkResource ServerResource(const QString& name, const QString& inUrl)
{
    return {NetworkResource::Server, u"smb://"_s + name, true, u"smb://"_s + inUrl};
}

bool IsListedShare(const NetworkEntry& entry)
{
    // Shares whose names end in "$" are the ones their owner hid (C$, ADMIN$, print$).
    return entry.kind == NetworkEntryKind::DiskShare && !entry.name.endsWith(u'$');
}
} // namespace

NetworkEnvironment NetworkEnvironment::Real()
{
    NetworkEnvironment environment;
    environment.HasNetworkInterface = [] {
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& interface : interfaces) {
            const auto flags = interface.flags();
            if (flags.testFlag(QNetworkInterface::IsUp) &&
                flags.testFlag(QNetworkInterface::IsRunning) &&
                !flags.testFlag(QNetworkInterface::IsLoopBack))
                return true;
        }
        return false;
    };
    environment.NetworkMounts = [] { return MountTable::Current().NetworkMounts(); };
    return environment;
}

NetworkBrowser::NetworkBrowser(std::shared_ptr<NetworkShares> shares,
                               NetworkEnvironment environment)
    : m_shares(std::move(shares)), m_environment(std::move(environment))
{
}

NetworkEnumeration NetworkBrowser::Enumerate(const NetworkResource* container) const
{
    if (!container)
        return TopLevel();
    switch (container->kind) {
    case NetworkResource::Provider:
        return ProviderContents(*container);
    case NetworkResource::Domain:
        return Servers(*container);
    case NetworkResource::Server:
        return Shares(*container);
    default:
        break;
    }
    NetworkEnumeration result;
    result.status = NetworkEnumeration::NotContainer;
    return result;
}

NetworkEnumeration NetworkBrowser::TopLevel() const
{
    NetworkEnumeration result;
    if (!m_environment.HasNetworkInterface() && m_namedServers.isEmpty() &&
        m_environment.NetworkMounts().isEmpty()) {
        result.status = NetworkEnumeration::NoNetwork;
        return result;
    }
    result.resources.push_back({NetworkResource::Provider, QString(), true, u"smb://"_s});
    return result;
}

NetworkEnumeration NetworkBrowser::ProviderContents(const NetworkResource& provider) const
{
    if (provider.part > 0)
        return Workgroups(provider);
    NetworkEnumeration result;
    for (const QString& server : m_namedServers)
        result.resources.push_back(ServerResource(server, server));
    for (const QString& mount : m_environment.NetworkMounts())
        result.resources.push_back({NetworkResource::DiskShare, mount, false, mount});
    if (m_environment.HasNetworkInterface()) {
        NetworkResource workgroups = provider;
        workgroups.part = 1;
        result.next = workgroups;
    }
    return result;
}

NetworkEnumeration NetworkBrowser::Workgroups(const NetworkResource& provider) const
{
    // Most networks have no browse master any more: when nothing answers, there are simply no
    // workgroups, which is not worth a message.
    NetworkEnumeration result;
    const NetworkListing workgroups = m_shares->ListBrowse(provider.url);
    for (const NetworkEntry& entry : workgroups.entries)
        if (entry.kind == NetworkEntryKind::Workgroup && !entry.name.isEmpty())
            result.resources.push_back({NetworkResource::Domain, entry.name, true,
                                        u"smb://"_s + NetworkPathName(entry.name)});
    return result;
}

NetworkEnumeration NetworkBrowser::Servers(const NetworkResource& workgroup) const
{
    NetworkEnumeration result;
    const NetworkListing servers = m_shares->ListBrowse(workgroup.url);
    if (!servers.ok()) {
        result.status = NetworkEnumeration::Error;
        result.error = servers.error;
        return result;
    }
    for (const NetworkEntry& entry : servers.entries)
        if (entry.kind == NetworkEntryKind::Server && !entry.name.isEmpty())
            result.resources.push_back(ServerResource(entry.name, NetworkPathName(entry.name)));
    return result;
}

NetworkEnumeration NetworkBrowser::Shares(const NetworkResource& server) const
{
    NetworkEnumeration result;
    const NetworkListing shares = m_shares->ListDirectory(server.url);
    if (!shares.ok()) {
        result.status = NetworkEnumeration::Error;
        result.error = shares.error;
        return result;
    }
    for (const NetworkEntry& entry : shares.entries)
        if (IsListedShare(entry)) {
            result.resources.push_back({NetworkResource::DiskShare,
                                        server.remoteName + u'/' + entry.name, false,
                                        server.url + u'/' + NetworkPathName(entry.name)});
        }
    return result;
}

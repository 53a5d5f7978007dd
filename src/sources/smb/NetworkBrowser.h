#pragma once

#include "NetworkShares.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One record of the network's browse tree.
struct NetworkResource
{
    enum Kind
    {
        Provider,
        Domain,
        Server,
        ShareContainer,
        OtherContainer,
        DiskShare
    };
    Kind kind = OtherContainer;
    // What the user sees: a workgroup's name, smb://SERVER, smb://SERVER/share, or the path of a
    // mounted network file system ending in "/". Empty for the provider.
    QString remoteName;
    bool container = false;
    // What is listed to enumerate a container.
    QString url;
    // Which part of the container's contents: a container that lists slowly gives its quick
    // entries first (see NetworkEnumeration::next).
    int part = 0;
};

struct NetworkEnumeration
{
    enum Status
    {
        Ok,
        NoNetwork,    // no interface but loopback is up, and nothing was named or mounted
        NotContainer, // asked to list something that holds no resources
        Error         // the listing failed; what was found before stays valid
    };
    Status status = Ok;
    std::vector<NetworkResource> resources;
    QString error;
    // More entries of the same container, listed by enumerating this (after the ones above,
    // and after what lies below them).
    std::optional<NetworkResource> next;
};

// What the browse tree needs to know about this computer; the real one looks, tests script it.
struct NetworkEnvironment
{
    std::function<bool()> HasNetworkInterface;
    // Mount points of network file systems, each ending in "/".
    std::function<QStringList()> NetworkMounts;

    static NetworkEnvironment Real();
};

// The network as the search window shows it: one provider holding the servers the user named,
// the network file systems mounted here and the workgroups that answer a browse (listed in that
// order: the browse takes longest); below workgroups their servers, and below servers their
// disk shares (printers, IPC and hidden "$" shares left out).
class NetworkBrowser
{
public:
    NetworkBrowser(std::shared_ptr<NetworkShares> shares, NetworkEnvironment environment);

    // Host names or addresses, each with an optional ":port".
    void SetNamedServers(const QStringList& servers) { m_namedServers = servers; }

    // What lies in the container; with none, the top level. Blocks on the network.
    NetworkEnumeration Enumerate(const NetworkResource* container) const;

private:
    NetworkEnumeration TopLevel() const;
    NetworkEnumeration ProviderContents(const NetworkResource& provider) const;
    NetworkEnumeration Workgroups(const NetworkResource& provider) const;
    NetworkEnumeration Servers(const NetworkResource& workgroup) const;
    NetworkEnumeration Shares(const NetworkResource& server) const;

    std::shared_ptr<NetworkShares> m_shares;
    NetworkEnvironment m_environment;
    QStringList m_namedServers;
};

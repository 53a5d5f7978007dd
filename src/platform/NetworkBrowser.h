#pragma once

#include "NetworkShares.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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
};

// What the browse tree needs to know about this computer; the real one looks, tests script it.
struct NetworkEnvironment
{
    std::function<bool()> HasNetworkInterface;
    // Mount points of network file systems, each ending in "/".
    std::function<QStringList()> NetworkMounts;

    static NetworkEnvironment Real();
};

// The network as the search window shows it: one provider holding the workgroups that answer a
// browse, the servers the user named, and the network file systems mounted here; below them
// servers, and below servers their disk shares (printers, IPC and hidden "$" shares left out).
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
    NetworkEnumeration Servers(const NetworkResource& workgroup) const;
    NetworkEnumeration Shares(const NetworkResource& server) const;

    std::shared_ptr<NetworkShares> m_shares;
    NetworkEnvironment m_environment;
    QStringList m_namedServers;
};

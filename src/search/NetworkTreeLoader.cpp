#include "NetworkTreeLoader.h"

#include <QPointer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <thread>

// One walk of the network. Nodes are named to the walking thread by numbers: only the main
// thread turns a number into a node, and only while the walk has not been abandoned.
struct NetworkTreeLoader::Run
{
    std::atomic<bool> abandoned{false};
    QHash<int, QTreeWidgetItem*> nodes; // main thread only
    std::atomic<int> nextKey{1};
};

namespace {
// Servers of one listing walked at once, each on a thread of its own: a server that does not
// answer holds up its own node, not the next server's.
constexpr int ServersAtOnce = 8;

using Report = std::function<bool(int, const std::optional<NetworkResource>&,
                                  const NetworkEnumeration&, std::vector<int>&)>;

// Depth first, as the tree is read: a container's contents are listed before its next sibling;
// the servers of a listing, side by side.
void Walk(const NetworkBrowser& browser, const std::optional<NetworkResource>& container, int key,
          const Report& report, const std::atomic<bool>& abandoned, std::atomic<int>& nextKey)
{
    if (abandoned)
        return;
    const NetworkEnumeration listed = browser.Enumerate(container ? &*container : nullptr);
    std::vector<int> childKeys;
    for (const NetworkResource& resource : listed.resources)
        childKeys.push_back(resource.container ? nextKey++ : 0);
    if (!report(key, container, listed, childKeys))
        return;
    std::vector<size_t> servers;
    for (size_t i = 0; i < listed.resources.size(); ++i) {
        if (!childKeys[i])
            continue;
        if (listed.resources[i].kind == NetworkResource::Server)
            servers.push_back(i);
        else
            Walk(browser, listed.resources[i], childKeys[i], report, abandoned, nextKey);
    }
    if (servers.size() == 1) {
        Walk(browser, listed.resources[servers[0]], childKeys[servers[0]], report, abandoned,
             nextKey);
    } else if (!servers.empty()) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> walkers;
        for (int n = 0; n < std::min<int>(ServersAtOnce, int(servers.size())); ++n)
            walkers.emplace_back([&] {
                for (size_t at; (at = next++) < servers.size();)
                    Walk(browser, listed.resources[servers[at]], childKeys[servers[at]], report,
                         abandoned, nextKey);
            });
        for (std::thread& walker : walkers)
            walker.join();
    }
    if (listed.next)
        Walk(browser, listed.next, key, report, abandoned, nextKey);
}
} // namespace

NetworkTreeLoader::NetworkTreeLoader(MainThreadLink mainThread, QObject* parent)
    : QObject(parent), m_mainThread(std::move(mainThread))
{
}

NetworkTreeLoader::~NetworkTreeLoader()
{
    Abandon();
}

void NetworkTreeLoader::Start(std::shared_ptr<const NetworkBrowser> browser, QTreeWidgetItem* root,
                              std::optional<NetworkResource> container)
{
    auto run = std::make_shared<Run>();
    run->nodes.insert(0, root);
    m_runs.push_back(run);
    if (m_running++ == 0)
        emit busyChanged(true);
    // The thread merely copies this pointer; the posted calls test it, where a loader destroyed
    // meanwhile shows as null. The run and the browser are held by shared pointers and outlive the
    // loader if the walk does.
    QPointer<NetworkTreeLoader> self(this);
    const MainThreadLink link = m_mainThread;
    std::thread([self, link, run, browser = std::move(browser), container = std::move(container)] {
        const auto report = [&](int key, const std::optional<NetworkResource>& listedContainer,
                                const NetworkEnumeration& listed, std::vector<int>& childKeys) {
            return !run->abandoned &&
                   link.Post([self, run, key, listedContainer, listed, childKeys] {
                       if (self)
                           self->Listed(run, key, listedContainer, listed, childKeys);
                   });
        };
        Walk(*browser, container, 0, report, run->abandoned, run->nextKey);
        link.Post([self, run] {
            if (self)
                self->Finished(run);
        });
    }).detach();
}

void NetworkTreeLoader::Abandon()
{
    for (const auto& run : m_runs)
        run->abandoned = true;
    m_runs.clear();
    // The count drops to zero here for all runs together, so Finished must not count an abandoned
    // run down again.
    if (m_running > 0) {
        m_running = 0;
        emit busyChanged(false);
    }
}

void NetworkTreeLoader::Forget(const QTreeWidgetItem* node)
{
    const auto below = [node](const QTreeWidgetItem* item) {
        for (; item; item = item->parent())
            if (item == node)
                return true;
        return false;
    };
    for (const std::shared_ptr<Run>& run : m_runs)
        run->nodes.removeIf([&](const auto& entry) { return below(entry.value()); });
}

void NetworkTreeLoader::Listed(const std::shared_ptr<Run>& run, int parentKey,
                               const std::optional<NetworkResource>& container,
                               const NetworkEnumeration& listed, const std::vector<int>& childKeys)
{
    // A key for which no node was made gives null, and with it everything below that container is
    // passed over.
    QTreeWidgetItem* parent = run->nodes.value(parentKey);
    if (run->abandoned || !parent || !OnListed)
        return;
    const std::vector<QTreeWidgetItem*> made = OnListed(parent, container, listed);
    for (size_t i = 0; i < childKeys.size() && i < made.size(); ++i)
        if (childKeys[i] && made[i])
            run->nodes.insert(childKeys[i], made[i]);
}

void NetworkTreeLoader::Finished(const std::shared_ptr<Run>& run)
{
    if (run->abandoned)
        return;
    m_runs.erase(std::remove(m_runs.begin(), m_runs.end(), run), m_runs.end());
    if (--m_running == 0)
        emit busyChanged(false);
}

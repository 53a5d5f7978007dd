#pragma once

#include "MainThreadDispatcher.h"
#include "NetworkBrowser.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTreeWidgetItem;

// Lists the network for the share tree on a thread of its own, depth first, and hands each
// listing to the main thread as soon as it is made: nodes appear as they are listed, and the
// window never waits for a host that does not answer. Abandon() lets the thread go: what it
// lists after that touches nothing.
class NetworkTreeLoader : public QObject
{
    Q_OBJECT
public:
    explicit NetworkTreeLoader(MainThreadLink mainThread, QObject* parent = nullptr);
    ~NetworkTreeLoader() override;

    // Called on the main thread for every listing: the node it belongs under, the container
    // listed (none: the top level) and what was found. Returns, for each container found, the
    // node made for it (none where none was made), in the order of listed.resources.
    std::function<std::vector<QTreeWidgetItem*>(QTreeWidgetItem* parent,
                                                const std::optional<NetworkResource>& container,
                                                const NetworkEnumeration& listed)>
        OnListed;

    // Lists the whole network under root, starting with the top level; or only below a given
    // container (a server the user has just named).
    void Start(std::shared_ptr<const NetworkBrowser> browser, QTreeWidgetItem* root,
               std::optional<NetworkResource> container = std::nullopt);
    void Abandon();
    // A node about to be deleted, with everything below it: what is listed for them from now on
    // is dropped.
    void Forget(const QTreeWidgetItem* node);
    bool Busy() const { return m_running > 0; }

signals:
    void busyChanged(bool busy);

private:
    struct Run;
    void Listed(const std::shared_ptr<Run>& run, int parentKey,
                const std::optional<NetworkResource>& container, const NetworkEnumeration& listed,
                const std::vector<int>& childKeys);
    void Finished(const std::shared_ptr<Run>& run);

    MainThreadLink m_mainThread;
    std::vector<std::shared_ptr<Run>> m_runs;
    int m_running = 0;
};

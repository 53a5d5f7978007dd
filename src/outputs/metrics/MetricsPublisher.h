#pragma once

#include "MetricsBoard.h"

#include <QString>

#include <memory>

class MetricsServer;

// The figures served to Prometheus for the main window: the user's choice of serving, the board
// the main thread leaves each snapshot on, and the server that makes the page on its own thread
// from the last one. Main thread only.
class MetricsPublisher
{
public:
    MetricsPublisher();
    ~MetricsPublisher();
    MetricsPublisher(const MetricsPublisher&) = delete;
    MetricsPublisher& operator=(const MetricsPublisher&) = delete;

    // Serves at address ("127.0.0.1:9737") for this run, in place of any address served before;
    // the failure, if any, as a sentence for the user.
    QString Serve(const QString& address);
    void Stop();
    bool Serving() const { return m_server != nullptr; }
    // The port served, 0 when none.
    quint16 Port() const;
    // Leaves the figures as they stand now for the next scrapes.
    void Post(std::shared_ptr<const MetricsSnapshot> snapshot);

    // The choice of serving as stored with the options; a command line may serve elsewhere.
    bool chosenServe = false;
    QString chosenAddress;

private:
    std::shared_ptr<MetricsBoard> m_board;
    std::unique_ptr<MetricsServer> m_server;
};

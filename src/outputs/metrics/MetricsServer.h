#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class MetricsListener;

// A small HTTP server for Prometheus on a thread of its own: GET and HEAD of /metrics, nothing
// else. It holds few connections, reads little of each request and gives each peer a deadline to
// send its request and another to take the answer, so a slow or hostile peer costs it a socket
// for a few seconds and never reaches the sampling or the window. When full, a newcomer takes
// the place of the peer that has waited longest without a whole request: idle or slow peers,
// however many, never shut a scrape out.
class MetricsServer
{
public:
    static constexpr int MaxConnections = 8;
    static constexpr int MaxRequestBytes = 8 * 1024;
    static constexpr int RequestTimeoutMs = 5000;
    static constexpr int AnswerTimeoutMs = 5000;

    // render makes the page; it runs on the server's thread, once per GET or HEAD.
    explicit MetricsServer(std::function<QByteArray()> render);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Binds and starts listening; waits for the answer. The failure, if any, as a sentence.
    QString Listen(const QHostAddress& host, quint16 port);
    // Closes the listening socket and every connection; waits for the thread to end.
    void Close();
    bool IsListening() const { return m_port != 0; }
    // The port bound, useful when 0 was asked for; 0 when not listening.
    quint16 Port() const { return m_port; }
    // Requests answered since Listen, on any status; for tests and benchmarks.
    int Answered() const;

private:
    std::function<QByteArray()> m_render;
    QThread* m_thread = nullptr;
    MetricsListener* m_listener = nullptr;
    quint16 m_port = 0;
};

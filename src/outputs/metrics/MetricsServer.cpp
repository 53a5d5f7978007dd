#include "MetricsServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct Answer
{
    QByteArray status; // "200 OK"
    QByteArray extraHeaders;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    bool headOnly = false;
};

QByteArray Serialize(const Answer& answer)
{
    QByteArray out = "HTTP/1.1 " + answer.status + "\r\nContent-Type: " + answer.contentType +
                     "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                     "\r\nConnection: close\r\n" + answer.extraHeaders + "\r\n";
    if (!answer.headOnly)
        out += answer.body;
    return out;
}

Answer Status(const char* status, const char* text)
{
    Answer answer;
    answer.status = status;
    answer.body = QByteArray(text) + '\n';
    return answer;
}

void CloseSending(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(descriptor), SD_SEND);
#else
    ::shutdown(int(descriptor), SHUT_WR);
#endif
}

bool IsToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

// Lives on the server's thread: accepts, reads requests, answers.
class MetricsListener : public QObject
{
public:
    explicit MetricsListener(std::function<QByteArray()> render) : m_render(std::move(render)) {}
    ~MetricsListener() override { qDeleteAll(findChildren<QTcpSocket*>()); }

    QString Listen(const QHostAddress& host, quint16 port)
    {
        m_server = new QTcpServer(this);
        m_server->setMaxPendingConnections(MetricsServer::MaxConnections);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
                &MetricsListener::AcceptAll);
        if (!m_server->listen(host, port))
            return m_server->errorString();
        return {};
    }

    quint16 Port() const
    {
        return m_server && m_server->isListening() ? m_server->serverPort() : 0;
    }

    void Close()
    {
        if (m_server)
            m_server->close();
        for (QTcpSocket* socket : findChildren<QTcpSocket*>())
            socket->abort();
    }

    std::atomic<int> answered{0};

private:
    void AcceptAll()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (m_live.size() >= MetricsServer::MaxConnections && !Evict()) {
                // Every place is taking its answer: those end by their deadline.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_live.insert(socket);
            m_waiting.push_back(socket);
            connect(socket, &QObject::destroyed, this, [this, socket] {
                m_live.remove(socket);
                m_waiting.removeOne(socket);
            });
            Serve(socket);
            // A request that came with the connection is read now, before later connections
            // can take its place.
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->waitForReadyRead(0);
        }
    }

    // Full: the place of the peer that has waited longest without sending a whole request is
    // given to the newcomer, so that idle or slow peers can never shut a scrape out. False when
    // every place is taking its answer.
    bool Evict()
    {
        if (m_waiting.isEmpty())
            return false;
        QTcpSocket* oldest = m_waiting.takeFirst();
        m_live.remove(oldest);
        oldest->abort();
        oldest->deleteLater();
        return true;
    }

    void Serve(QTcpSocket* socket)
    {
        // What a peer sends beyond a request stays in the kernel's buffers, not in ours.
        socket->setReadBufferSize(MetricsServer::MaxRequestBytes);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_requests.remove(socket); });
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(MetricsServer::RequestTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, socket,
                [this, socket, deadline] { ReadRequest(socket, deadline); });
    }

    void ReadRequest(QTcpSocket* socket, QTimer* deadline)
    {
        QByteArray& request = m_requests[socket];
        const qint64 room = MetricsServer::MaxRequestBytes + 4 - request.size();
        request += socket->read(std::max<qint64>(room, 0));
        qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            end = request.indexOf("\n\n");
        if (end < 0 && request.size() <= MetricsServer::MaxRequestBytes)
            return; // more to come, within the deadline
        Answer answer =
            end < 0 ? Status("431 Request Header Fields Too Large", "The request is too large.")
                    : AnswerTo(request.left(end));
        m_requests.remove(socket);
        m_waiting.removeOne(socket);
        disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
        ++answered;
        socket->write(Serialize(answer));
        // The peer has its own deadline to take the answer; then it is closed whatever it took.
        deadline->start(MetricsServer::AnswerTimeoutMs);
        // Closing with a refused request's rest unread would reset the connection, and the peer
        // could lose the answer with it: the sending side is closed, and what still comes is
        // read and dropped until the peer closes.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                CloseSending(socket->socketDescriptor());
        });
    }

    Answer AnswerTo(const QByteArray& head)
    {
        const qsizetype lineEnd = head.indexOf('\n');
        const QByteArray line = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3 || !IsToken(parts[0]) || !parts[1].startsWith('/') ||
            !parts[2].startsWith("HTTP/1."))
            return Status("400 Bad Request", "The request could not be read.");
        const qsizetype query = parts[1].indexOf('?');
        const QByteArray path = query < 0 ? parts[1] : parts[1].left(query);
        if (path != "/metrics")
            return Status("404 Not Found", "Only /metrics is served here.");
        const bool headOnly = parts[0] == "HEAD";
        if (parts[0] != "GET" && !headOnly) {
            Answer answer = Status("405 Method Not Allowed", "Only GET and HEAD are answered.");
            answer.extraHeaders = "Allow: GET, HEAD\r\n";
            return answer;
        }
        Answer answer;
        answer.status = "200 OK";
        answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
        answer.body = m_render();
        answer.headOnly = headOnly;
        return answer;
    }

    std::function<QByteArray()> m_render;
    QTcpServer* m_server = nullptr;
    // The peers held, and of them those still to send a whole request, the longest waiting
    // first.
    QSet<QTcpSocket*> m_live;
    QList<QTcpSocket*> m_waiting;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

MetricsServer::MetricsServer(std::function<QByteArray()> render) : m_render(std::move(render)) {}

MetricsServer::~MetricsServer()
{
    Close();
}

QString MetricsServer::Listen(const QHostAddress& host, quint16 port)
{
    Close();
    m_thread = new QThread;
    m_thread->setObjectName(u"metrics"_s);
    m_listener = new MetricsListener(m_render);
    m_listener->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    m_thread->start();
    QString failure;
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        m_listener,
        [&] {
            failure = m_listener->Listen(host, port);
            bound = m_listener->Port();
        },
        Qt::BlockingQueuedConnection);
    if (!failure.isEmpty()) {
        Close();
        return failure;
    }
    m_port = bound;
    return {};
}

void MetricsServer::Close()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_listener, [listener = m_listener] { listener->Close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread; // the listener was deleted as the thread finished
    m_thread = nullptr;
    m_listener = nullptr;
    m_port = 0;
}

int MetricsServer::Answered() const
{
    return m_listener ? m_listener->answered.load() : 0;
}

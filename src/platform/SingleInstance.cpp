#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {
const QByteArray ShowRequest = "show\n";

QString LockPath(const QString& folder)
{
    return folder + QStringLiteral("/Vantorel.lock");
}

QString SocketPath(const QString& folder)
{
    return folder + QStringLiteral("/Vantorel.socket");
}
} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(LockPath(m_folder));
    // Held for as long as the program runs: only a lock whose process is gone is stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // A socket left by a copy that was killed is ours to replace now that we hold the lock.
    QLocalServer::removeServer(SocketPath(m_folder));
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::Answer);
    m_server->listen(SocketPath(m_folder));
    return true;
}

void SingleInstance::Answer()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // Nothing but the one request is understood; anything else is ignored.
            if (peer->canReadLine() && peer->readLine(64) == ShowRequest) {
                peer->write("ok\n");
                peer->flush();
                emit showRequested();
            }
        });
    }
}

bool SingleInstance::AskRunningToShow(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath(m_folder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    return socket.waitForReadyRead(timeoutMs) && socket.readLine(64) == "ok\n";
}

#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
const QByteArray ShowRequest = "show\n";

// Where a settings folder's lock and socket live: in this user's runtime folder (a local,
// private file system that is emptied at logout; a socket on a network home may not work),
// named after the settings folder so that each folder still has its one copy. Where there is
// no runtime folder, the settings folder itself.
QString PlaceOf(const QString& folder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir().mkpath(runtime))
        return folder + QStringLiteral("/Vantorel");
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(QDir(folder).absolutePath()),
                                                    QCryptographicHash::Sha256);
    return runtime + QStringLiteral("/Vantorel-") + QString::fromLatin1(key.toHex().left(16));
}

QString LockPath(const QString& place)
{
    return place + QStringLiteral(".lock");
}

QString SocketPath(const QString& place)
{
    return place + QStringLiteral(".socket");
}

// A lock file that names its owner's process.
bool TryLockFile(QLockFile& file)
{
    // Held for as long as the program runs: only a lock whose process is gone is stale.
    file.setStaleLockTime(0);
    return file.tryLock(0);
}
} // namespace

#if defined(Q_OS_UNIX)
namespace {
bool IsEmpty(int fd)
{
    struct stat info = {};
    return ::fstat(fd, &info) == 0 && info.st_size == 0;
}

// Whether the open file is the one the path leads to now.
bool IsNamedBy(int fd, const char* path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
} // namespace

// A lock the system holds on an open file, and lets go of with the process: no stale lock to
// tell apart, and nothing to write or sync to disk at every start (a lock file that holds its
// owner's process id costs a disk sync). Where the file system cannot lock (some network homes),
// a lock file of that kind is taken instead.
struct SingleInstance::HeldLock
{
    explicit HeldLock(QString path) : m_path(std::move(path)) {}
    ~HeldLock()
    {
        if (m_fd < 0)
            return;
        // Removed while still held, so that a later start never locks a file that is gone.
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool Take()
    {
        const QByteArray path = QFile::encodeName(m_path);
        // A copy ending meanwhile removes the file it held: the lock counts only on the file the
        // name still leads to.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int fd =
                ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return TakeLockFile();
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK) {
                    ::close(fd);
                    return false;
                }
                // This file system cannot lock. An empty file is this start's own: a lock file
                // of the other kind names its owner.
                if (IsEmpty(fd))
                    ::unlink(path.constData());
                ::close(fd);
                return TakeLockFile();
            }
            if (IsNamedBy(fd, path.constData())) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
        }
        return false;
    }

private:
    bool TakeLockFile()
    {
        m_file = std::make_unique<QLockFile>(m_path);
        return TryLockFile(*m_file);
    }

    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_file;
};
#else
struct SingleInstance::HeldLock
{
    explicit HeldLock(const QString& path) : m_file(path) {}
    bool Take() { return TryLockFile(m_file); }

private:
    QLockFile m_file;
};
#endif

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder), m_place(PlaceOf(folder))
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes with the copy that listened on it.
    if (m_server)
        m_server->close();
}

bool SingleInstance::Claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<HeldLock>(LockPath(m_place));
    if (!m_lock->Take()) {
        m_lock.reset();
        return false;
    }
    // A socket left by a copy that was killed is ours to replace now that we hold the lock.
    QLocalServer::removeServer(SocketPath(m_place));
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::Answer);
    m_server->listen(SocketPath(m_place));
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
    socket.connectToServer(SocketPath(m_place));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    return socket.waitForReadyRead(timeoutMs) && socket.readLine(64) == "ok\n";
}

#include "BoincConnection.h"

#include "BoincReply.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using Clock = std::chrono::steady_clock;

namespace {
constexpr char EndOfMessage = '\x03';

QByteArray Framed(const QByteArray& request)
{
    return "<boinc_gui_rpc_request>\n" + request + "\n</boinc_gui_rpc_request>\n" + EndOfMessage;
}
} // namespace

BoincConnection::BoincConnection(QString host, quint16 port) : m_host(std::move(host)), m_port(port)
{
}

BoincConnection::~BoincConnection()
{
    Close();
}

void BoincConnection::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

std::optional<QByteArray> BoincConnection::Request(const QByteArray& request,
                                                   const QByteArray& password,
                                                   std::chrono::milliseconds timeout,
                                                   Failure* failure)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    *failure = Failure::None;
    const bool fresh = m_fd < 0;
    if (fresh) {
        if (!Connect(deadline)) {
            *failure = Failure::NoAnswer;
            return std::nullopt;
        }
        if (!password.isEmpty() && !Authenticate(password, deadline, failure)) {
            Close();
            return std::nullopt;
        }
    }
    std::optional<QByteArray> reply = Exchange(request, deadline);
    if (!reply && !fresh) {
        // The client may have closed a connection kept from before (it was restarted, say):
        // one more try on a new one.
        Close();
        return Request(
            request, password,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
            failure);
    }
    if (!reply) {
        Close();
        *failure = Failure::NoAnswer;
        return std::nullopt;
    }
    if (BoincReply::Unauthorized(*reply)) {
        Close();
        *failure = Failure::WrongPassword;
        return std::nullopt;
    }
    return reply;
}

bool BoincConnection::Connect(Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = m_host.toUtf8();
    const QByteArray port = QByteArray::number(m_port);
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return false;
    for (addrinfo* address = found; address && m_fd < 0; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     address->ai_protocol);
        if (fd < 0)
            continue;
        m_fd = fd;
        const bool connected = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0 ||
                               (errno == EINPROGRESS && Wait(POLLOUT, deadline));
        int error = 0;
        socklen_t length = sizeof error;
        if (!connected || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
            error != 0)
            Close();
    }
    ::freeaddrinfo(found);
    return m_fd >= 0;
}

bool BoincConnection::Authenticate(const QByteArray& password, Clock::time_point deadline,
                                   Failure* failure)
{
    const std::optional<QByteArray> first = Exchange("<auth1/>", deadline);
    const std::optional<QByteArray> nonce = first ? BoincReply::Nonce(*first) : std::nullopt;
    if (!nonce) {
        *failure = first ? Failure::BadReply : Failure::NoAnswer;
        return false;
    }
    const QByteArray hash =
        QCryptographicHash::hash(*nonce + password, QCryptographicHash::Md5).toHex();
    const std::optional<QByteArray> second =
        Exchange("<auth2>\n<nonce_hash>" + hash + "</nonce_hash>\n</auth2>", deadline);
    const std::optional<bool> granted = second ? BoincReply::Authorized(*second) : std::nullopt;
    if (granted == std::optional<bool>(true))
        return true;
    *failure = !second                                 ? Failure::NoAnswer
               : granted == std::optional<bool>(false) ? Failure::WrongPassword
                                                       : Failure::BadReply;
    return false;
}

std::optional<QByteArray> BoincConnection::Exchange(const QByteArray& request,
                                                    Clock::time_point deadline)
{
    if (!DropStrayBytes() || !SendAll(Framed(request), deadline))
        return std::nullopt;
    return ReceiveReply(deadline);
}

// A peer that sent more than its reply may go on sending after it: what has come since the last
// reply is dropped before the next request goes out. False when the peer has closed.
bool BoincConnection::DropStrayBytes()
{
    m_pending.clear();
    char buffer[4096];
    // A peer that never stops sending is no client: the connection is given up.
    qsizetype dropped = 0;
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0 && (dropped += got) <= BoincReply::MaxBytes)
            continue;
        if (got > 0)
            return false;
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool BoincConnection::SendAll(const QByteArray& data, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t written =
            ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EINTR) && Wait(POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

std::optional<QByteArray> BoincConnection::ReceiveReply(Clock::time_point deadline)
{
    // The buffer grows with the reply, never past one byte more than the largest reply taken
    // (doubling would hold twice that, and a copy besides while it moved).
    constexpr qsizetype Limit = BoincReply::MaxBytes + 1;
    constexpr qsizetype Chunk = 16384;
    qsizetype searched = 0;
    for (;;) {
        const qsizetype end = m_pending.indexOf(EndOfMessage, searched);
        if (end >= 0) {
            // Whatever came after the end mark was not asked for: taken as the answer to the
            // next request, it would tell of another moment, or of another question.
            m_pending.truncate(end);
            QByteArray reply = std::exchange(m_pending, QByteArray());
            m_largeReceived = m_largeReceived || reply.capacity() >= LargeBytes;
            return reply;
        }
        searched = m_pending.size();
        // A reply larger than any real one is no reply: the connection is given up.
        if (m_pending.size() >= Limit) {
            m_largeReceived = true;
            return std::nullopt;
        }
        const qsizetype room = std::min(Chunk, Limit - m_pending.size());
        if (m_pending.capacity() - m_pending.size() < room)
            m_pending.reserve(
                std::min(Limit, std::max(m_pending.size() + room, 2 * m_pending.capacity())));
        const qsizetype had = m_pending.size();
        m_pending.resize(had + room);
        const ssize_t got = ::recv(m_fd, m_pending.data() + had, size_t(room), 0);
        m_pending.resize(had + std::max<qsizetype>(got, 0));
        if (got > 0)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EINTR) && Wait(POLLIN, deadline))
            continue;
        return std::nullopt; // closed, failed, or out of time
    }
}

bool BoincConnection::TakeLargeReceived()
{
    return std::exchange(m_largeReceived, false);
}

bool BoincConnection::Wait(short events, Clock::time_point deadline) const
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched{m_fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready > 0)
            return (watched.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready < 0 && errno == EINTR)
            continue;
        return false;
    }
}

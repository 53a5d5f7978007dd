#include "BoincProbe.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// The greeting a BOINC manager opens with; a client answers it before any login.
const QByteArray Greeting = "<boinc_gui_rpc_request>\n<exchange_versions>\n<major>7</major>\n"
                            "<minor>20</minor>\n<release>0</release>\n</exchange_versions>\n"
                            "</boinc_gui_rpc_request>\n\003";
// A greeting's reply is a few hundred bytes: more, and the peer is not answering it.
constexpr qsizetype MaxReply = 64 * 1024;
// How soon a stop is seen while every probe waits.
constexpr int StopSlice = 50; // ms

struct Probe
{
    BoincProbe::Target target;
    int fd = -1;
    bool connected = false;
    qsizetype sent = 0;
    QByteArray received;
    Clock::time_point deadline;
};

// A non-blocking connection under way to the target's first address; -1 when it failed at once.
int StartConnection(const BoincProbe::Target& target)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = target.host.toUtf8();
    const QByteArray port = QByteArray::number(target.port);
    if (host.isEmpty() || ::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* address = found; address && fd < 0; address = address->ai_next) {
        fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      address->ai_protocol);
        if (fd >= 0 && ::connect(fd, address->ai_addr, address->ai_addrlen) != 0 &&
            errno != EINPROGRESS) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

BoincProbe::Answer AnswerOf(const Probe& probe, bool closed)
{
    if (probe.received.contains("<boinc_gui_rpc_reply>"))
        return BoincProbe::Answer::Boinc;
    if (closed && probe.received.isEmpty())
        return BoincProbe::Answer::ClosedAtOnce;
    return BoincProbe::Answer::NotBoinc;
}

// Moves a probe on by what poll said of it; the answer once it has one.
std::optional<BoincProbe::Answer> Advance(Probe& probe, short events)
{
    using Answer = BoincProbe::Answer;
    if (!probe.connected) {
        if (!(events & (POLLOUT | POLLERR | POLLHUP)))
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Answer::Nothing;
        probe.connected = true;
    }
    while (probe.sent < Greeting.size()) {
        const ssize_t written = ::send(probe.fd, Greeting.constData() + probe.sent,
                                       size_t(Greeting.size() - probe.sent), MSG_NOSIGNAL);
        if (written > 0) {
            probe.sent += written;
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        return AnswerOf(probe, true); // closed under us
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(probe.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            probe.received.append(buffer, got);
            if (probe.received.contains('\003') || probe.received.size() > MaxReply)
                return AnswerOf(probe, false);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::nullopt;
        return AnswerOf(probe, true);
    }
}
} // namespace

BoincProbe::Answer BoincProbe::Ask(const QString& host, quint16 port,
                                   std::chrono::milliseconds timeout)
{
    const std::atomic<bool> never{false};
    Answer answer = Answer::Nothing;
    Run({{host, port}}, 1, timeout, never, [&](const Result& result) { answer = result.answer; });
    return answer;
}

void BoincProbe::Run(const std::vector<Target>& targets, int parallel,
                     std::chrono::milliseconds timeout, const std::atomic<bool>& stop,
                     const std::function<void(const Result&)>& done)
{
    std::vector<Probe> open;
    std::vector<pollfd> watched;
    size_t next = 0;
    const auto finish = [&](size_t index, Answer answer) {
        ::close(open[index].fd);
        const Result result{std::move(open[index].target), answer};
        open.erase(open.begin() + qsizetype(index));
        done(result);
    };
    while (!stop.load()) {
        while (int(open.size()) < std::max(parallel, 1) && next < targets.size() && !stop.load()) {
            Probe probe;
            probe.target = targets[next++];
            probe.fd = StartConnection(probe.target);
            probe.deadline = Clock::now() + timeout;
            if (probe.fd < 0) {
                done({std::move(probe.target), Answer::Nothing});
                continue;
            }
            open.push_back(std::move(probe));
        }
        if (open.empty())
            break;
        watched.clear();
        Clock::time_point nearest = open.front().deadline;
        for (const Probe& probe : open) {
            const bool sending = !probe.connected || probe.sent < Greeting.size();
            watched.push_back({probe.fd, short(POLLIN | (sending ? POLLOUT : 0)), 0});
            nearest = std::min(nearest, probe.deadline);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now()).count();
        const int ready = ::poll(watched.data(), nfds_t(watched.size()),
                                 int(std::clamp<qint64>(left, 0, StopSlice)));
        if (ready < 0 && errno != EINTR)
            break;
        const Clock::time_point now = Clock::now();
        for (size_t i = open.size(); i-- > 0;) {
            const std::optional<Answer> answer =
                watched[i].revents ? Advance(open[i], watched[i].revents) : std::nullopt;
            if (answer)
                finish(i, *answer);
            else if (now >= open[i].deadline)
                // Taken but not answered in time: some other service, or none that works.
                finish(i, open[i].connected ? AnswerOf(open[i], false) : Answer::Nothing);
        }
    }
    for (const Probe& probe : open)
        ::close(probe.fd);
}

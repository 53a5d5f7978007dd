/*
 * Runs one worker process and speaks to it over a socket pair. Start spawns the program, waits for
 * its Hello and sends Setup with the key before it hands out the object. Call then trades one
 * request for one reply, and Gone checks the socket between calls. A failed exchange marks the
 * worker dead for good, since a late reply would sit in the socket ahead of the next one. The
 * destructor closes the socket and sends SIGTERM at once, leaving the wait to a background thread.
 */
#include "SmbWorkerProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace SmbWorkerProtocol;

extern char** environ;

namespace {
// How long a worker that was told to go may take before it is killed.
constexpr std::chrono::seconds GraceBeforeKill{3};

// Ends a worker in the background: a polite request first, then a kill; reaped either way.
void EndProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    // Detached, so that the destructor need not wait out the grace period; the thread holds only
    // its own copy of the pid.
    std::thread([pid] {
        const auto until = std::chrono::steady_clock::now() + GraceBeforeKill;
        while (std::chrono::steady_clock::now() < until) {
            // 0 means still running. The pid once reaped, or -1 when there is no such child, both
            // leave nothing to kill. Until it is reaped the pid cannot be reused, so the later
            // SIGKILL cannot hit another process.
            if (::waitpid(pid, nullptr, WNOHANG) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }).detach();
}

bool Greeted(int fd, SmbWorkerProcess::Deadline deadline)
{
    std::string payload;
    if (!ReceiveFrame(fd, &payload, &deadline))
        return false;
    FrameReader hello(payload);
    std::uint32_t version = 0;
    return hello.command() == Command::Hello && hello.U32(&version) && version == Version;
}
} // namespace

QString SmbWorkerProcess::DefaultProgram()
{
    const QByteArray named = qgetenv("VANTOREL_SMB_WORKER");
    if (!named.isEmpty())
        return QFile::decodeName(named);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString installed = dir + u"/../libexec/vantorel/vantorel-smb-worker"_s;
    if (QFileInfo(installed).isExecutable())
        return QFileInfo(installed).canonicalFilePath();
    // Returned without a check; a missing program shows only when Start returns null.
    return dir + u"/vantorel-smb-worker"_s;
}

SmbWorkerProcess::SmbWorkerProcess(pid_t pid, int fd, SmbWorkerKey key)
    : m_pid(pid), m_fd(fd), m_key(std::move(key)), m_lastUsed(std::chrono::steady_clock::now())
{
}

SmbWorkerProcess::~SmbWorkerProcess()
{
    ::close(m_fd);
    EndProcess(m_pid);
}

std::unique_ptr<SmbWorkerProcess> SmbWorkerProcess::Start(const QString& program,
                                                          const SmbWorkerKey& key,
                                                          std::chrono::milliseconds libraryTimeout,
                                                          Deadline deadline)
{
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile: a stray copy of
    // either would hide the end of the stream from the other side. The copy made by dup2 below
    // does not carry the flag, so descriptor 3 stays open in the worker.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return nullptr;
    // The worker's end becomes its descriptor 3; everything it might print goes nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], WorkerSocket);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    // The calling thread may block signals; the worker starts with none blocked, so that a
    // request to end reaches it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return nullptr;
    }
    // From here the object owns the pid and the socket, so the null return below also ends the
    // process.
    std::unique_ptr<SmbWorkerProcess> worker(new SmbWorkerProcess(pid, fds[0], key));
    // The fields must keep the order in which the worker's ReadSetup takes them. Setup has no
    // reply, hence id 0.
    FrameWriter setup(Command::Setup, 0);
    setup.Bytes(key.server.host)
        .U16(key.server.port)
        .U8(key.browse ? 1 : 0)
        .U32(static_cast<std::uint32_t>(libraryTimeout.count()))
        .Bytes(key.user)
        .Bytes(key.password)
        .Bytes(key.workgroup);
    if (!Greeted(fds[0], deadline) || !SendAll(fds[0], setup.Finish()))
        return nullptr;
    return worker;
}

std::optional<std::string> SmbWorkerProcess::Call(FrameWriter& request, std::uint32_t id,
                                                  Deadline deadline)
{
    m_lastUsed = std::chrono::steady_clock::now();
    std::string payload;
    if (m_dead || !SendAll(m_fd, request.Finish()) || !ReceiveFrame(m_fd, &payload, &deadline)) {
        m_dead = true;
        return std::nullopt;
    }
    // An answer to another id means the two sides are out of step, and the worker is given up.
    FrameReader reply(payload);
    if (reply.command() != Command::Reply || reply.id() != id) {
        m_dead = true;
        return std::nullopt;
    }
    m_lastUsed = std::chrono::steady_clock::now();
    // The payload still starts with the command byte and the id, and may carry an error from the
    // worker: that too counts as an answer here.
    return payload;
}

bool SmbWorkerProcess::Gone()
{
    if (m_dead)
        return true;
    // Between requests a worker says nothing: anything to read is its end (or a fault).
    pollfd watched{m_fd, POLLIN, 0};
    // With a timeout of 0, poll returns 0 only when the socket is quiet; a hang-up is reported
    // even though only POLLIN is asked for.
    if (::poll(&watched, 1, 0) != 0)
        m_dead = true;
    return m_dead;
}

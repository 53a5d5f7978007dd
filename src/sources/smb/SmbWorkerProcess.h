#pragma once

#include "SmbWorkerProtocol.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

// What a worker is started for: one server (host and port) and one login, or the browse levels
// of the network. Workers of different keys never serve each other's requests.
struct SmbWorkerKey
{
    SmbWorkerProtocol::ServerAddress server;
    bool browse = false;
    std::string user; // empty: guest
    std::string password;
    std::string workgroup;

    bool operator==(const SmbWorkerKey& other) const
    {
        return server == other.server && browse == other.browse && user == other.user &&
               password == other.password && workgroup == other.workgroup;
    }
};

// One worker process and the program's end of its socket. Used by one thread at a time.
class SmbWorkerProcess
{
public:
    using Deadline = SmbWorkerProtocol::Deadline;

    // Starts the worker program and waits for its greeting until the deadline; null when it
    // cannot be started, does not greet in time or speaks another version.
    static std::unique_ptr<SmbWorkerProcess> Start(const QString& program, const SmbWorkerKey& key,
                                                   std::chrono::milliseconds libraryTimeout,
                                                   Deadline deadline);
    // Ends the worker: its socket is closed, and it is killed if it has not gone a moment later.
    ~SmbWorkerProcess();
    SmbWorkerProcess(const SmbWorkerProcess&) = delete;
    SmbWorkerProcess& operator=(const SmbWorkerProcess&) = delete;

    // Sends one request and waits for its reply until the deadline. None when the worker did
    // not answer in time or has gone; it is then of no further use (Dead()).
    std::optional<std::string> Call(SmbWorkerProtocol::FrameWriter& request, std::uint32_t id,
                                    Deadline deadline);
    bool Dead() const { return m_dead; }
    // An idle worker that has ended (or speaks out of turn) since its last reply; it is then
    // Dead() too. Does not wait.
    bool Gone();
    int Socket() const { return m_fd; }
    const SmbWorkerKey& Key() const { return m_key; }
    std::chrono::steady_clock::time_point LastUsed() const { return m_lastUsed; }

    // Where the worker program is: beside the program in a build, in its libexec folder once
    // installed; VANTOREL_SMB_WORKER names another (tests run from other folders).
    static QString DefaultProgram();

private:
    SmbWorkerProcess(pid_t pid, int fd, SmbWorkerKey key);

    pid_t m_pid;
    int m_fd;
    SmbWorkerKey m_key;
    bool m_dead = false;
    std::chrono::steady_clock::time_point m_lastUsed;
};

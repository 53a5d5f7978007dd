#pragma once

#include "SmbWorkerProcess.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The program's SMB worker processes, lent out one request at a time. A worker serves only the
// key it was started for, so a server that hangs holds up its own workers and no one else's.
// Idle workers are watched: one that ends (killed, or its library crashed) is reaped and
// forgotten at once, and one idle past IdleLifetime is ended; a request never goes to either.
// Any thread.
class SmbWorkerPool
{
public:
    // At most this many workers per key: requests beyond wait for one to be free.
    static constexpr int PerKey = 4;
    // At most this many in all; an idle worker of another key is ended to make room.
    static constexpr int MaxWorkers = 24;
    // A worker left idle this long is ended.
    static constexpr std::chrono::minutes IdleLifetime{3};
    // How long the SMB client library in a worker waits for its server.
    static constexpr std::chrono::milliseconds LibraryTimeout{5000};

    explicit SmbWorkerPool(QString program);
    // Ends the idle workers; workers lent out are ended when they come back.
    ~SmbWorkerPool();
    SmbWorkerPool(const SmbWorkerPool&) = delete;
    SmbWorkerPool& operator=(const SmbWorkerPool&) = delete;

    // A worker for key: an idle one, else a new one while the key and the pool have room, else
    // the first to come back. Null when none is to be had by the deadline, or it failed to start.
    std::unique_ptr<SmbWorkerProcess> Take(const SmbWorkerKey& key,
                                           SmbWorkerProcess::Deadline deadline);
    // Gives a worker back for the next request; a dead one is ended.
    void Give(std::unique_ptr<SmbWorkerProcess> worker);

    // Workers alive now, lent out or idle.
    int Workers();

private:
    int CountOf(const SmbWorkerKey& key) const;                  // with m_mutex held
    void EndIdleOnes(std::chrono::steady_clock::time_point now); // with m_mutex held
    bool MakeRoom();                                             // with m_mutex held
    // With m_mutex held: idle workers that have ended or lived out their time leave m_idle
    // for ended, to be destroyed once the lock is let go.
    void SortOutIdle(std::chrono::steady_clock::time_point now,
                     std::vector<std::unique_ptr<SmbWorkerProcess>>* ended);
    void StartWatching(); // with m_mutex held
    void Watch();
    void Wake(); // with m_mutex held

    const QString m_program;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<SmbWorkerProcess>> m_idle;
    std::vector<SmbWorkerKey> m_lent; // one entry per worker lent out or starting
    // The watcher of idle workers, started with the first one; m_wake[1] rouses it.
    std::thread m_watcher;
    int m_wake[2] = {-1, -1};
    bool m_stopping = false;
};

#pragma once

#include "ThreadPriority.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The operating-system threads behind the program's thread objects. Creating a thread for every
// short job (a sampler reads 4 KB) costs far more than the job, so finished threads wait for the
// next job a while before they end.
//
// At most Cap() jobs start at once; further ones queue. A job that never returns (a read from a
// dead network share) must not hold up the queue behind it: when the oldest queued job has
// waited longer than the grace period, a supervisor adds a thread beyond the cap.
class WorkerPool : public std::enable_shared_from_this<WorkerPool>
{
public:
    static std::shared_ptr<WorkerPool> Create();
    ~WorkerPool();

    // Runs job on a pool thread at the given priority. Any thread.
    void Run(std::function<void()> job, TThreadPriority priority);

    int Cap() const { return m_cap; }

    static constexpr std::chrono::milliseconds Grace{100};
    static constexpr std::chrono::seconds IdleLifetime{90};

private:
    WorkerPool();
    struct Job
    {
        std::function<void()> work;
        TThreadPriority priority;
        std::chrono::steady_clock::time_point queuedAt;
    };
    void SpawnWorker();     // with m_mutex held
    void SpawnSupervisor(); // with m_mutex held
    void WorkerLoop();
    void SupervisorLoop();

    const int m_cap;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_supervise;
    std::deque<Job> m_queue;
    int m_threads = 0;
    int m_idle = 0;
    bool m_supervisorRunning = false;
};

#pragma once

#include "ThreadPriority.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

// The operating-system threads behind the program's thread objects. Creating a thread for every
// short job (a sampler reads 4 KB) costs far more than the job, so finished threads wait for the
// next job a while before they end.
//
// At most Cap() jobs run at once; further ones queue. Plain overload (more jobs than threads can
// finish) only makes the queue longer. A job that hangs (a read from a dead network share) must
// not hold up the queue behind it, though: for each running job that has been at it longer than
// StuckAfter while jobs wait, one thread is added beyond the cap, up to MaxExtraThreads.
class WorkerPool : public std::enable_shared_from_this<WorkerPool>
{
public:
    using Clock = std::chrono::steady_clock;

    static std::shared_ptr<WorkerPool> Create();
    ~WorkerPool();

    // Runs job on a pool thread at the given priority. Any thread.
    void Run(std::function<void()> job, TThreadPriority priority);

    int Cap() const { return m_cap; }
    // Threads alive now, idle ones included.
    int Threads();

    static constexpr std::chrono::seconds StuckAfter{1};
    static constexpr int MaxExtraThreads = 8;
    static constexpr std::chrono::seconds IdleLifetime{90};

private:
    WorkerPool();
    struct Job
    {
        std::function<void()> work;
        TThreadPriority priority;
    };
    void SpawnWorker();     // with m_mutex held
    void SpawnSupervisor(); // with m_mutex held
    void WorkerLoop();
    void SupervisorLoop();
    // With m_mutex held: how many threads the pool may have now, and when that next may grow.
    int Allowed(Clock::time_point now, Clock::time_point* nextChange) const;

    const int m_cap;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_supervise;
    std::deque<Job> m_queue;
    std::list<Clock::time_point> m_runningSince; // one entry per running job
    int m_threads = 0;
    int m_idle = 0;
    bool m_supervisorRunning = false;
};

#include "WorkerPool.h"

#include <algorithm>
#include <thread>

std::shared_ptr<WorkerPool> WorkerPool::Create()
{
    return std::shared_ptr<WorkerPool>(new WorkerPool);
}

WorkerPool::WorkerPool()
    : m_cap(std::max(16, 4 * static_cast<int>(std::thread::hardware_concurrency())))
{
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::Run(std::function<void()> job, TThreadPriority priority)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back({std::move(job), priority, std::chrono::steady_clock::now()});
    if (m_idle >= static_cast<int>(m_queue.size()))
        m_jobReady.notify_one();
    else if (m_threads < m_cap)
        SpawnWorker();
    else
        m_supervise.notify_one();
    if (!m_supervisorRunning)
        SpawnSupervisor();
}

void WorkerPool::SpawnWorker()
{
    ++m_threads;
    // Workers hold the pool: it lives as long as any of its threads.
    std::thread([self = shared_from_this()] { self->WorkerLoop(); }).detach();
}

void WorkerPool::SpawnSupervisor()
{
    m_supervisorRunning = true;
    std::thread([self = shared_from_this()] { self->SupervisorLoop(); }).detach();
}

void WorkerPool::WorkerLoop()
{
    TThreadPriority current = tpNormal;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool got =
            m_jobReady.wait_for(lock, IdleLifetime, [this] { return !m_queue.empty(); });
        --m_idle;
        if (!got) {
            --m_threads;
            return;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // A thread only ever lowers its own level (raising it needs a privilege), so a worker
        // keeps the lowest level it has run at; every thread of this program runs at the same.
        if (job.priority != current && ApplyPriorityToCurrentThread(job.priority))
            current = job.priority;
        job.work();
        job.work = nullptr; // the job's captures go before the thread waits again
        lock.lock();
    }
}

void WorkerPool::SupervisorLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            const bool woken =
                m_supervise.wait_for(lock, IdleLifetime) == std::cv_status::no_timeout;
            if (!woken && m_queue.empty() && m_threads == 0) {
                m_supervisorRunning = false;
                return;
            }
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - m_queue.front().queuedAt;
        if (waited >= Grace && m_idle == 0) {
            SpawnWorker();
            // Give the new thread its grace period before adding another.
            m_supervise.wait_for(lock, Grace);
            continue;
        }
        m_supervise.wait_for(lock,
                             Grace - std::min<std::chrono::steady_clock::duration>(waited, Grace) +
                                 std::chrono::milliseconds(1));
    }
}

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

int WorkerPool::Threads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

void WorkerPool::Run(std::function<void()> job, TThreadPriority priority)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back({std::move(job), priority});
    if (m_idle >= static_cast<int>(m_queue.size()))
        m_jobReady.notify_one();
    else if (m_threads < m_cap)
        SpawnWorker();
    else if (!m_supervisorRunning)
        SpawnSupervisor();
    else
        m_supervise.notify_one();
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
        const auto running = m_runningSince.insert(m_runningSince.end(), Clock::now());
        lock.unlock();
        // A thread only ever lowers its own level (raising it needs a privilege), so a worker
        // keeps the lowest level it has run at; every thread of this program runs at the same.
        if (job.priority != current && ApplyPriorityToCurrentThread(job.priority))
            current = job.priority;
        job.work();
        job.work = nullptr; // the job's captures go before the thread waits again
        lock.lock();
        m_runningSince.erase(running);
        // A thread beyond the cap ends once its stuck job is over; the cap's own threads stay.
        if (m_threads > m_cap && m_queue.empty()) {
            --m_threads;
            return;
        }
    }
}

int WorkerPool::Allowed(Clock::time_point now, Clock::time_point* nextChange) const
{
    int stuck = 0;
    *nextChange = Clock::time_point::max();
    for (const Clock::time_point since : m_runningSince) {
        if (now - since >= StuckAfter)
            ++stuck;
        else
            *nextChange = std::min(*nextChange, since + StuckAfter);
    }
    return m_cap + std::min(stuck, MaxExtraThreads);
}

void WorkerPool::SupervisorLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            const bool woken =
                m_supervise.wait_for(lock, IdleLifetime) == std::cv_status::no_timeout;
            if (!woken && m_queue.empty()) {
                m_supervisorRunning = false;
                return;
            }
            continue;
        }
        Clock::time_point nextChange;
        const int allowed = Allowed(Clock::now(), &nextChange);
        if (m_idle == 0 && m_threads < allowed) {
            SpawnWorker();
            continue;
        }
        // Nothing to add until a running job becomes stuck (or the queue changes).
        if (nextChange == Clock::time_point::max())
            m_supervise.wait_for(lock, StuckAfter);
        else
            m_supervise.wait_until(lock, nextChange);
    }
}

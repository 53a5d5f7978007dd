/*
 * A mutex-guarded vector used from its back end, so the worker pushed last is popped first.
 */
#include "WorkerStack.h"

#include <algorithm>

void WorkerStack::Push(FindFileThread* worker)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_workers.push_back(worker);
}

bool WorkerStack::Pop(const std::function<void(FindFileThread*)>& use)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_workers.empty())
        return false;
    FindFileThread* worker = m_workers.back();
    m_workers.pop_back();
    // Called with the lock still held, so Remove waits until it returns; use must not call back
    // into this stack, since the mutex is not recursive.
    use(worker);
    return true;
}

void WorkerStack::Remove(const FindFileThread* worker)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), worker), m_workers.end());
}

int WorkerStack::Size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_workers.size());
}

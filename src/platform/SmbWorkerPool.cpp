/*
 * Lends worker processes to requests and takes them back, so that one process can serve many
 * requests of the same key. Take moves a worker out of m_idle or starts one, and leaves its key in
 * m_lent to hold the place; Give removes one such entry and keeps or ends the worker. m_mutex
 * guards both lists, and the limits are checked against what they hold together. Every worker that
 * Take returns needs one Give, or its place stays occupied.
 */
#include "SmbWorkerPool.h"

#include <algorithm>

SmbWorkerPool::SmbWorkerPool(QString program) : m_program(std::move(program)) {}

SmbWorkerPool::~SmbWorkerPool() = default;

int SmbWorkerPool::CountOf(const SmbWorkerKey& key) const
{
    const auto same = [&](const auto& k) { return k == key; };
    return static_cast<int>(std::count_if(m_lent.begin(), m_lent.end(), same) +
                            std::count_if(m_idle.begin(), m_idle.end(),
                                          [&](const auto& w) { return w->Key() == key; }));
}

void SmbWorkerPool::EndIdleOnes(std::chrono::steady_clock::time_point now)
{
    m_idle.erase(std::remove_if(m_idle.begin(), m_idle.end(),
                                [&](const auto& w) { return now - w->LastUsed() > IdleLifetime; }),
                 m_idle.end());
}

bool SmbWorkerPool::MakeRoom()
{
    if (static_cast<int>(m_idle.size() + m_lent.size()) < MaxWorkers)
        return true;
    if (m_idle.empty())
        return false;
    // The one idle longest goes.
    const auto oldest =
        std::min_element(m_idle.begin(), m_idle.end(), [](const auto& a, const auto& b) {
            return a->LastUsed() < b->LastUsed();
        });
    m_idle.erase(oldest);
    return true;
}

std::unique_ptr<SmbWorkerProcess> SmbWorkerPool::Take(const SmbWorkerKey& key,
                                                      SmbWorkerProcess::Deadline deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        EndIdleOnes(std::chrono::steady_clock::now());
        const auto idle = std::find_if(m_idle.begin(), m_idle.end(),
                                       [&](const auto& w) { return w->Key() == key; });
        if (idle != m_idle.end()) {
            std::unique_ptr<SmbWorkerProcess> worker = std::move(*idle);
            m_idle.erase(idle);
            m_lent.push_back(key);
            return worker;
        }
        // The key's own limit is tested first: a key with four workers must wait anyway, and
        // MakeRoom would end an idle worker for nothing.
        if (CountOf(key) < PerKey && MakeRoom())
            break;
        // Being woken promises nothing: another thread may have taken the worker or the room
        // first, so the loop looks again.
        if (m_returned.wait_until(lock, deadline) == std::cv_status::timeout)
            return nullptr;
    }
    // Started without the lock: a start takes a while, and other keys must not wait for it.
    m_lent.push_back(key);
    lock.unlock();
    std::unique_ptr<SmbWorkerProcess> worker =
        SmbWorkerProcess::Start(m_program, key, LibraryTimeout, deadline);
    if (!worker) {
        lock.lock();
        // A failed start gives its place back. Entries with equal keys are interchangeable, so the
        // first one found will do.
        m_lent.erase(std::find(m_lent.begin(), m_lent.end(), key));
        m_returned.notify_all();
    }
    return worker;
}

void SmbWorkerPool::Give(std::unique_ptr<SmbWorkerProcess> worker)
{
    // Declared outside the locked block, so that a dead worker is destroyed after the mutex is
    // released.
    std::unique_ptr<SmbWorkerProcess> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lent.erase(std::find(m_lent.begin(), m_lent.end(), worker->Key()));
        if (worker->Dead())
            ended = std::move(worker);
        else
            m_idle.push_back(std::move(worker));
    }
    m_returned.notify_all();
}

int SmbWorkerPool::Workers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_idle.size() + m_lent.size());
}

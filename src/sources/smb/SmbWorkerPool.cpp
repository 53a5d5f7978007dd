#include "SmbWorkerPool.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

SmbWorkerPool::SmbWorkerPool(QString program) : m_program(std::move(program)) {}

SmbWorkerPool::~SmbWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        Wake();
    }
    if (m_watcher.joinable())
        m_watcher.join();
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

int SmbWorkerPool::CountOf(const SmbWorkerKey& key) const
{
    const auto same = [&](const auto& k) { return k == key; };
    return static_cast<int>(std::count_if(m_lent.begin(), m_lent.end(), same) +
                            std::count_if(m_idle.begin(), m_idle.end(),
                                          [&](const auto& w) { return w->Key() == key; }));
}

void SmbWorkerPool::SortOutIdle(std::chrono::steady_clock::time_point now,
                                std::vector<std::unique_ptr<SmbWorkerProcess>>* ended)
{
    const auto goes = [&](const std::unique_ptr<SmbWorkerProcess>& w) {
        return now - w->LastUsed() > IdleLifetime || w->Gone();
    };
    const auto first = std::stable_partition(m_idle.begin(), m_idle.end(),
                                             [&](const auto& w) { return !goes(w); });
    std::move(first, m_idle.end(), std::back_inserter(*ended));
    m_idle.erase(first, m_idle.end());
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
    std::vector<std::unique_ptr<SmbWorkerProcess>> ended;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The watcher may not have seen a worker end yet: look again before lending one.
        SortOutIdle(std::chrono::steady_clock::now(), &ended);
        const auto idle = std::find_if(m_idle.begin(), m_idle.end(),
                                       [&](const auto& w) { return w->Key() == key; });
        if (idle != m_idle.end()) {
            std::unique_ptr<SmbWorkerProcess> worker = std::move(*idle);
            m_idle.erase(idle);
            m_lent.push_back(key);
            lock.unlock();
            return worker;
        }
        if (CountOf(key) < PerKey && MakeRoom())
            break;
        if (m_returned.wait_until(lock, deadline) == std::cv_status::timeout)
            return nullptr;
    }
    // Started without the lock: a start takes a while, and other keys must not wait for it.
    m_lent.push_back(key);
    lock.unlock();
    ended.clear();
    std::unique_ptr<SmbWorkerProcess> worker =
        SmbWorkerProcess::Start(m_program, key, LibraryTimeout, deadline);
    if (!worker) {
        lock.lock();
        m_lent.erase(std::find(m_lent.begin(), m_lent.end(), key));
        m_returned.notify_all();
    }
    return worker;
}

void SmbWorkerPool::Give(std::unique_ptr<SmbWorkerProcess> worker)
{
    std::unique_ptr<SmbWorkerProcess> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lent.erase(std::find(m_lent.begin(), m_lent.end(), worker->Key()));
        if (worker->Dead()) {
            ended = std::move(worker);
        } else {
            m_idle.push_back(std::move(worker));
            StartWatching();
            Wake();
        }
    }
    m_returned.notify_all();
}

int SmbWorkerPool::Workers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_idle.size() + m_lent.size());
}

void SmbWorkerPool::StartWatching()
{
    if (m_watcher.joinable() || m_stopping)
        return;
    if (::pipe(m_wake) != 0) {
        m_wake[0] = m_wake[1] = -1;
        return; // idle workers are then only looked at when lent
    }
    for (int fd : m_wake) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    m_watcher = std::thread([this] { Watch(); });
}

void SmbWorkerPool::Wake()
{
    if (m_wake[1] < 0)
        return;
    const char byte = 0;
    // A full pipe already wakes the watcher.
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

void SmbWorkerPool::Watch()
{
    std::vector<pollfd> watched;
    std::vector<std::unique_ptr<SmbWorkerProcess>> ended;
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            const auto now = std::chrono::steady_clock::now();
            SortOutIdle(now, &ended);
            if (!ended.empty())
                m_returned.notify_all();
            watched.assign(1, pollfd{m_wake[0], POLLIN, 0});
            for (const auto& worker : m_idle) {
                watched.push_back(pollfd{worker->Socket(), POLLIN, 0});
                const auto left = worker->LastUsed() + IdleLifetime - now;
                const int ms = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
                timeoutMs = timeoutMs < 0 ? std::max(ms, 0) : std::min(timeoutMs, std::max(ms, 0));
            }
        }
        ended.clear(); // reaped here, without the lock
        // The workers polled may be lent out meanwhile: what poll says is only a reason to
        // look again under the lock (SortOutIdle asks each idle worker itself).
        ::poll(watched.data(), watched.size(), timeoutMs);
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
    }
}

/*
 * Runs a queue of jobs against one history store that the writer's thread opens and closes itself.
 * Write and Run only append under m_mutex and wake the thread; Work takes the jobs in order and
 * runs each with the lock released, so a slow write holds up no caller. Once the thread has
 * started, m_lastPrune is touched on it alone and needs no lock.
 */
#include "HistoryWriter.h"

HistoryWriter::HistoryWriter(MainThreadLink mainThread, QString path,
                             std::function<qint64()> unixNow,
                             std::function<void(const QString&)> told)
    : m_mainThread(std::move(mainThread)), m_path(std::move(path)), m_unixNow(std::move(unixNow)),
      m_told(std::move(told))
{
    // Started in the body, when each member that Work uses is already constructed.
    m_thread = std::thread([this] { Work(); });
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void HistoryWriter::Write(HistoryPass pass)
{
    Run([this, pass = std::move(pass)](HistoryStore* store) {
        if (!store)
            return;
        store->WritePass(pass);
        // With the last prune at 10000, a pass taken at 13600 prunes and one at 13599 does not.
        if (pass.taken - m_lastPrune >= PruneEverySeconds)
            Prune(*store);
    });
}

void HistoryWriter::Run(std::function<void(HistoryStore*)> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void HistoryWriter::Prune(HistoryStore& store)
{
    m_lastPrune = m_unixNow();
    store.Prune(m_lastPrune);
}

void HistoryWriter::Work()
{
    QString told;
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(m_path, &told);
    if (!told.isEmpty() && m_told)
        m_mainThread.Post([told = std::move(told), report = m_told] { report(told); });
    // The first prune waits for the first pass: a program started only to look at the window
    // should not begin with a long write.
    m_lastPrune = m_unixNow() - PruneEverySeconds;
    for (;;) {
        std::function<void(HistoryStore*)> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // No job after the wait means m_stopping is set, so the queue is drained before the
            // thread ends.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(store.get());
    }
}

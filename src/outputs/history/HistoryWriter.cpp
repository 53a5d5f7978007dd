#include "HistoryWriter.h"

#include <QLockFile>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

HistoryWriter::HistoryWriter(MainThreadLink mainThread, QString path,
                             std::function<qint64()> unixNow,
                             std::function<void(const QString&)> told,
                             std::function<void(const QString&)> writing)
    : m_mainThread(std::move(mainThread)), m_path(std::move(path)), m_unixNow(std::move(unixNow)),
      m_told(std::move(told)), m_writing(std::move(writing))
{
    m_thread = std::thread([this] { Work(); });
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_stopBy = std::chrono::steady_clock::now() + StopWithin;
    }
    m_wake.notify_one();
    m_thread.join();
    // Nobody is left to tell but the one who ended the program.
    if (m_givenUp > 0)
        std::fprintf(stderr,
                     "Vantorel: %d sampling passes could not be written to the history "
                     "and were given up.\n",
                     m_givenUp);
}

void HistoryWriter::Write(HistoryPass pass)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_heldPasses >= MaxHeldPasses) {
        // The oldest held pass goes (not the one being written): the latest figures matter
        // most, and memory stays bounded.
        // Its clients' figures go; the work units it saw end and the conditions it told go on
        // with the next pass, so that no count is lost and nothing is told twice.
        const auto first = m_jobs.begin() + (m_writingFront ? 1 : 0);
        const auto held = std::find_if(first, m_jobs.end(), [](const Job& j) { return j.pass; });
        if (held != m_jobs.end()) {
            HistoryPass& next = [&]() -> HistoryPass& {
                const auto after =
                    std::find_if(held + 1, m_jobs.end(), [](const Job& j) { return j.pass; });
                return after != m_jobs.end() ? *after->pass : pass;
            }();
            next.finished.insert(next.finished.begin(),
                                 std::make_move_iterator(held->pass->finished.begin()),
                                 std::make_move_iterator(held->pass->finished.end()));
            if (!next.told)
                next.told = std::move(held->pass->told);
            m_jobs.erase(held);
            --m_heldPasses;
            if (m_givenUp++ == 0)
                TellWriting(u"The history cannot be written now, and has waited too long: the "
                            u"oldest samples are being given up. The work units finished are "
                            u"kept, and written as soon as it can be."_s);
        }
    }
    m_jobs.push_back({std::move(pass), nullptr});
    ++m_heldPasses;
    m_wake.notify_one();
}

void HistoryWriter::Run(std::function<void(HistoryStore*)> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back({std::nullopt, std::move(job)});
    }
    m_wake.notify_one();
}

int HistoryWriter::GivenUp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_givenUp;
}

void HistoryWriter::Prune(HistoryStore& store)
{
    m_lastPrune = m_unixNow();
    store.Prune(m_lastPrune);
}

void HistoryWriter::TellWriting(const QString& trouble)
{
    if (m_writing)
        m_mainThread.Post([trouble, report = m_writing] { report(trouble); });
}

void HistoryWriter::Work()
{
    QString told;
    // One writer at a time: two copies of the program with their own settings but one data
    // folder would write over each other, and a count read back could go backwards.
    QLockFile held(m_path + u".lock"_s);
    held.setStaleLockTime(0); // only a lock whose process is gone is stale
    std::unique_ptr<HistoryStore> store;
    if (held.tryLock(0)) {
        store = HistoryStore::Open(m_path, &told);
    } else {
        qint64 pid = 0;
        QString host, application;
        held.getLockInfo(&pid, &host, &application);
        told = u"Another copy of Vantorel (process %1) keeps the history in %2: this copy keeps "
               u"none while it runs."_s.arg(pid)
                   .arg(m_path);
    }
    if (!told.isEmpty() && m_told)
        m_mainThread.Post([told = std::move(told), report = m_told] { report(told); });
    // The first prune waits for the first pass: a program started only to look at the window
    // should not begin with a long write.
    m_lastPrune = m_unixNow() - PruneEverySeconds;
    bool failing = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        if (m_stopping && std::chrono::steady_clock::now() >= m_stopBy) {
            // Out of time: what is left is given up, and counted.
            for (const Job& job : m_jobs)
                m_givenUp += job.pass ? 1 : 0;
            m_jobs.clear();
            m_heldPasses = 0;
            return;
        }
        Job& front = m_jobs.front();
        if (!front.pass) {
            const std::function<void(HistoryStore*)> run = std::move(front.run);
            m_jobs.pop_front();
            lock.unlock();
            run(store.get());
            lock.lock();
            continue;
        }
        // Written from its place at the front: a pass that fails stays there, in order.
        const HistoryPass pass = *front.pass;
        m_writingFront = true;
        lock.unlock();
        const bool written = !store || store->WritePass(pass);
        if (written && store && pass.taken - m_lastPrune >= PruneEverySeconds)
            Prune(*store);
        lock.lock();
        m_writingFront = false;
        if (written) {
            m_jobs.pop_front();
            --m_heldPasses;
            if (failing) {
                failing = false;
                TellWriting(QString());
            }
            continue;
        }
        if (!failing) {
            failing = true;
            TellWriting(u"The history cannot be written now: another program holds its file, "
                        u"or its disk is full. Vantorel holds the passes and writes them as soon "
                        u"as it can."_s);
        }
        m_wake.wait_for(lock, RetryEvery, [this] { return m_stopping; });
    }
}

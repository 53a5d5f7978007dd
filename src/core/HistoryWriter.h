#pragma once

#include "HistoryStore.h"
#include "MainThreadDispatcher.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Keeps the history on a thread of its own, so that the window never waits for the disk: the
// main thread hands over each pass and goes on. The thread opens the file with its full check,
// writes each pass in one transaction, and sums up old passes once an hour. Destroying the
// writer finishes what was handed over first.
class HistoryWriter
{
public:
    // Told runs on the main thread when the file had to be kept aside or cannot be kept.
    HistoryWriter(MainThreadLink mainThread, QString path, std::function<qint64()> unixNow,
                  std::function<void(const QString& told)> told);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Any thread; returns at once.
    void Write(HistoryPass pass);
    // Runs job on the writer's thread, after every pass handed over before it, with the store
    // (null when none could be kept). What it must tell the main thread, it posts itself.
    void Run(std::function<void(HistoryStore* store)> job);

    static constexpr qint64 PruneEverySeconds = 3600;

private:
    void Work();
    void Prune(HistoryStore& store);

    const MainThreadLink m_mainThread;
    const QString m_path;
    const std::function<qint64()> m_unixNow;
    const std::function<void(const QString&)> m_told;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(HistoryStore*)>> m_jobs;
    bool m_stopping = false;
    qint64 m_lastPrune = 0;
    std::thread m_thread;
};

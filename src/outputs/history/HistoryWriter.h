#pragma once

#include "HistoryStore.h"
#include "MainThreadDispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Keeps the history on a thread of its own, so that the window never waits for the disk: the
// main thread hands over each pass and goes on. The thread opens the file with its full check,
// writes each pass in one transaction, and sums up old passes once an hour.
//
// A pass that cannot be written (another program holds the file, the disk is full) is held and
// tried again every RetryEvery, the passes after it behind it, at most MaxHeldPasses of them:
// beyond that the oldest passes' figures are given up, the work units they saw end going on
// with the next pass. Destroying the writer finishes what was handed over, but
// waits at most StopWithin for a file that will not take it: the program always ends.
class HistoryWriter
{
public:
    // Told runs on the main thread when the file had to be kept aside or cannot be kept.
    // writing runs there with a sentence when writing fails, and with none when it works again.
    HistoryWriter(MainThreadLink mainThread, QString path, std::function<qint64()> unixNow,
                  std::function<void(const QString& told)> told,
                  std::function<void(const QString& trouble)> writing = nullptr);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Any thread; returns at once.
    void Write(HistoryPass pass);
    // Runs job on the writer's thread, after every pass handed over before it, with the store
    // (null when none could be kept). What it must tell the main thread, it posts itself.
    void Run(std::function<void(HistoryStore* store)> job);
    // Passes given up so far: held past the bound, or left at the end. Any thread.
    int GivenUp() const;

    static constexpr qint64 PruneEverySeconds = 3600;
    static constexpr int MaxHeldPasses = 900; // a quarter of an hour of passes a second
    static constexpr std::chrono::milliseconds RetryEvery{2000};
    static constexpr std::chrono::milliseconds StopWithin{1000};

private:
    struct Job
    {
        std::optional<HistoryPass> pass; // a pass to write, else run
        std::function<void(HistoryStore*)> run;
    };
    void Work();
    void Prune(HistoryStore& store);
    // Says, on the main thread, how writing stands now.
    void TellWriting(const QString& trouble);

    const MainThreadLink m_mainThread;
    const QString m_path;
    const std::function<qint64()> m_unixNow;
    const std::function<void(const QString&)> m_told;
    const std::function<void(const QString&)> m_writing;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    int m_heldPasses = 0;
    int m_givenUp = 0;
    bool m_writingFront = false; // the front pass is being written: it is not given up
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_stopBy;
    qint64 m_lastPrune = 0;
    std::thread m_thread;
};

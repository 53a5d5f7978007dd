#pragma once

#include "MainThreadDispatcher.h"
#include "ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The program's thread class. A thread object is created on the main thread, set up (fields,
// Priority, FreeOnTerminate, OnTerminate) and then started with Start(); Execute never runs
// before Start, so it always sees a fully built object.
//
// After Execute returns, or an exception escapes it, OnTerminate runs once on the main thread;
// then a FreeOnTerminate object deletes itself there, and nobody may use it afterwards. When the
// main thread has stopped serving calls (the program is closing), OnTerminate is skipped and a
// FreeOnTerminate object deletes itself on its own thread.
//
// A thread that is not FreeOnTerminate is owned by its creator, who deletes it on the main thread
// once it has finished (Finished() or OnTerminate tells when).
class TThread
{
public:
    explicit TThread(MainThreadLink mainThread);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Main thread, once.
    void Start();
    // Starts threads that each do a short job on one pooled thread, one body after the other,
    // each with all the guarantees of Start. Handing over a thread costs more than reading a
    // small file, so a pass over many such jobs runs them in a few sequences instead of one
    // thread each. None may be OwnThread; all share one main thread and run at the first one's
    // priority. A body that blocks holds up the ones after it in its sequence.
    //
    // What the bodies hand to the main thread (Queue, and the end handlers) goes over in
    // bundles, at most every HandOverEvery and when the sequence ends: waking the main thread
    // costs far more than running a short handler, so a sequence wakes it a few times instead of
    // once per body. A body that blocks also holds back what the bodies just before it handed
    // over, no more than HandOverEvery's worth.
    static void StartInSequence(const std::vector<TThread*>& threads);
    static constexpr std::chrono::milliseconds HandOverEvery{20};

    bool FreeOnTerminate = false;
    TThreadPriority Priority = tpNormal;
    // A body that runs for minutes, or waits paused for long, gets a thread of its own instead
    // of one of the pool's, which the short jobs of the program need.
    bool OwnThread = false;
    std::function<void(TThread*)> OnTerminate;

    // Only sets the stop request; the body reads it at its own check points.
    virtual void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }

    // Cooperative pause: the body stops at its next SafePoint() and waits there until Resume.
    // Suspended() is true from the moment of the request.
    void Suspend();
    void Resume();
    bool Suspended() const { return m_suspended; }

    unsigned ThreadID() const { return m_threadId; }
    // True once Execute has ended.
    bool Finished() const { return m_finished; }

protected:
    virtual void Execute() = 0;

    // Runs routine on the main thread and waits for it; see MainThreadLink::Call. Never pauses.
    void Synchronize(const std::function<void()>& routine) { m_mainThread.Call(routine); }
    // Hands routine to the main thread without waiting for it. It runs before OnTerminate and
    // before a FreeOnTerminate object is deleted, so it may use the object; it is dropped when
    // the main thread no longer serves calls. A thread that only hands back its result this way
    // costs no wait per result: the main thread takes many of them per turn of its loop.
    void Queue(std::function<void()> routine) { HandOver(std::move(routine)); }

    // A place where the body may be paused: blocks while a pause is requested. Cheap when none
    // is, so a body may call it for every step of its work.
    void SafePoint();

private:
    class Sequence;
    void Run();
    void Finish();
    void HandOver(std::function<void()> routine);

    MainThreadLink m_mainThread;
    // Set while the thread runs in a sequence, which bundles what it hands over.
    Sequence* m_sequence = nullptr;
    const unsigned m_threadId;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_resumed;
};

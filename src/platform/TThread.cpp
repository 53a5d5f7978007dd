#include "TThread.h"

#include <cassert>
#include <exception>
#include <memory>
#include <thread>

TThread::TThread(MainThreadLink mainThread)
    : m_mainThread(std::move(mainThread)), m_threadId(m_mainThread.NextThreadId())
{
}

TThread::~TThread() = default;

void TThread::Start()
{
    assert(!m_started);
    m_started = true;
    // The main thread never waits for a thread; the object's lifetime is governed by
    // FreeOnTerminate or by its owner after it has finished.
    if (OwnThread) {
        std::thread([this, priority = Priority] {
            ApplyPriorityToCurrentThread(priority);
            Run();
        }).detach();
        return;
    }
    m_mainThread.RunInBackground([this] { Run(); }, Priority);
}

// Collects what the threads of one sequence hand to the main thread, and hands it over in one
// routine per bundle.
class TThread::Sequence
{
public:
    explicit Sequence(MainThreadLink mainThread) : m_mainThread(std::move(mainThread)) {}

    void Add(std::function<void()> routine) { m_bundle.push_back(std::move(routine)); }

    void HandOverIfDue()
    {
        if (Clock::now() - m_lastHandOver >= HandOverEvery)
            HandOver();
    }

    void HandOver()
    {
        m_lastHandOver = Clock::now();
        if (m_bundle.empty())
            return;
        // Every routine of the bundle runs even if one throws; the first error then goes on to
        // the program's error display as a single routine's would. Once the main thread no
        // longer serves calls the bundle is dropped here, as single routines are.
        m_mainThread.Post([bundle = std::move(m_bundle)] {
            std::exception_ptr error;
            for (const std::function<void()>& routine : bundle) {
                try {
                    routine();
                } catch (...) {
                    if (!error)
                        error = std::current_exception();
                }
            }
            if (error)
                std::rethrow_exception(error);
        });
        m_bundle.clear();
    }

private:
    using Clock = std::chrono::steady_clock;
    const MainThreadLink m_mainThread;
    std::vector<std::function<void()>> m_bundle;
    Clock::time_point m_lastHandOver = Clock::now();
};

void TThread::StartInSequence(const std::vector<TThread*>& threads)
{
    if (threads.empty())
        return;
    for (TThread* thread : threads) {
        assert(!thread->m_started && !thread->OwnThread);
        thread->m_started = true;
    }
    const MainThreadLink mainThread = threads.front()->m_mainThread;
    // A thread's end handler, which may free it, is in the bundle until the bundle is handed
    // over: a thread is not touched after its own Run, though.
    mainThread.RunInBackground(
        [threads, mainThread] {
            Sequence sequence(mainThread);
            for (TThread* thread : threads) {
                thread->m_sequence = &sequence;
                thread->Run();
                sequence.HandOverIfDue();
            }
            sequence.HandOver();
        },
        threads.front()->Priority);
}

void TThread::HandOver(std::function<void()> routine)
{
    if (m_sequence)
        m_sequence->Add(std::move(routine));
    else
        m_mainThread.Post(std::move(routine));
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // An error ends the body; it is not reported further, as with the design's threads.
    }
    Finish();
}

void TThread::Finish()
{
    m_finished = true;
    // The routine below owns a FreeOnTerminate object: it is deleted when the routine is done
    // with, on the main thread after OnTerminate, or wherever the routine is dropped (on this
    // thread when the main thread no longer serves calls, on the main thread at its shutdown).
    std::shared_ptr<TThread> owner(FreeOnTerminate ? this : nullptr, [](TThread* t) { delete t; });
    HandOver([this, handler = OnTerminate, owner = std::move(owner)] {
        if (handler)
            handler(this);
    });
}

void TThread::Suspend()
{
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_suspended = true;
}

void TThread::Resume()
{
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_suspended = false;
    m_resumed.notify_all();
}

void TThread::SafePoint()
{
    if (!m_suspended)
        return;
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    m_resumed.wait(lock, [this] { return !m_suspended; });
}

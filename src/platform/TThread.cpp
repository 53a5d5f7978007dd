#include "TThread.h"

#include <cassert>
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
    m_mainThread.Post([this, handler = OnTerminate, owner = std::move(owner)] {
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

#include "MainThreadDispatcher.h"

#include "WorkerPool.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace {
struct PendingCall
{
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool released = false;
    std::exception_ptr error;
};

struct QueuedRoutine
{
    std::function<void()> routine;
    std::shared_ptr<PendingCall> call; // null for Post
};
} // namespace

// Everything the main thread and the callers share, guarded by one mutex. The dispatcher is
// alive for as long as closed is false: its destructor closes the state first.
struct DispatcherState
{
    std::mutex mutex;
    MainThreadDispatcher* dispatcher = nullptr;
    std::thread::id mainThread;
    bool closed = false;
    bool wakePending = false;
    std::deque<QueuedRoutine> queue;
    std::vector<std::shared_ptr<PendingCall>> waiting;
    std::atomic<unsigned> lastThreadId{0};
    const std::shared_ptr<WorkerPool> pool = WorkerPool::Create();

    // With the mutex held. One wake-up event at a time is enough: Drain empties the queue.
    void WakeMainThread()
    {
        if (wakePending || closed)
            return;
        wakePending = true;
        QMetaObject::invokeMethod(dispatcher, &MainThreadDispatcher::Drain, Qt::QueuedConnection);
    }
};

bool MainThreadLink::IsMainThread() const
{
    return m_state && std::this_thread::get_id() == m_state->mainThread;
}

unsigned MainThreadLink::NextThreadId() const
{
    return ++m_state->lastThreadId;
}

void MainThreadLink::RunInBackground(std::function<void()> job, TThreadPriority priority) const
{
    m_state->pool->Run(std::move(job), priority);
}

void MainThreadLink::Call(const std::function<void()>& routine) const
{
    if (IsMainThread()) {
        routine();
        return;
    }
    if (!m_state)
        throw EThreadReleased();
    auto call = std::make_shared<PendingCall>();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (m_state->closed)
        throw EThreadReleased();
    m_state->waiting.push_back(call);
    // The caller stays blocked until the routine has run or has been dropped, so the reference
    // to routine stays valid for as long as the queue holds it.
    m_state->queue.push_back({[&routine] { routine(); }, call});
    m_state->WakeMainThread();
    call->done.wait(lock, [&] { return call->finished || call->released; });
    if (!call->finished)
        throw EThreadReleased();
    // Taken out under the lock, so that this thread alone owns the error from here on.
    const std::exception_ptr error = std::move(call->error);
    call->error = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

bool MainThreadLink::Post(std::function<void()> routine) const
{
    if (!m_state)
        return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->closed)
        return false;
    m_state->queue.push_back({std::move(routine), nullptr});
    m_state->WakeMainThread();
    return true;
}

MainThreadDispatcher::MainThreadDispatcher() : m_state(std::make_shared<DispatcherState>())
{
    m_state->dispatcher = this;
    m_state->mainThread = std::this_thread::get_id();
}

MainThreadDispatcher::~MainThreadDispatcher()
{
    Shutdown();
}

void MainThreadDispatcher::Drain()
{
    // Routines are taken one at a time, so one that opens a nested event loop (a message box)
    // lets the others run inside it, as plain events would.
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->wakePending = false; // this is that wake-up
    }
    for (;;) {
        QueuedRoutine next;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->queue.empty() || m_state->closed)
                return;
            next = std::move(m_state->queue.front());
            m_state->queue.pop_front();
            if (next.call)
                next.call->started = true;
            // Should the routine open a nested event loop, that loop must serve what is queued
            // behind it, so a wake-up is kept pending while anything is. What is posted while
            // the routine runs finds one pending or asks for its own.
            if (!m_state->queue.empty())
                m_state->WakeMainThread();
        }
        std::exception_ptr error;
        try {
            next.routine();
        } catch (...) {
            if (!next.call) {
                // A posted routine's error belongs to the program's error display; the rest of
                // the queue is served by a fresh wake-up.
                std::lock_guard<std::mutex> lock(m_state->mutex);
                if (!m_state->queue.empty())
                    m_state->WakeMainThread();
                throw;
            }
            error = std::current_exception();
        }
        if (next.call) {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            next.call->error = std::move(error);
            next.call->finished = true;
            auto& waiting = m_state->waiting;
            waiting.erase(std::remove(waiting.begin(), waiting.end(), next.call), waiting.end());
            next.call->done.notify_one();
        }
    }
}

void MainThreadDispatcher::Shutdown()
{
    std::deque<QueuedRoutine> dropped; // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->closed)
        return;
    m_state->closed = true;
    dropped.swap(m_state->queue);
    // A routine already running (Shutdown called from inside it) keeps its caller blocked until
    // it returns; releasing that caller would free what the routine is using.
    auto& waiting = m_state->waiting;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if ((*it)->started) {
            ++it;
            continue;
        }
        (*it)->released = true;
        (*it)->done.notify_one();
        it = waiting.erase(it);
    }
}

#pragma once

#include "ThreadPriority.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

// Thrown by MainThreadLink::Call in a background thread when the main thread has stopped serving
// calls (the program is closing) before the routine could run: the routine never ran.
class EThreadReleased : public std::runtime_error
{
public:
    EThreadReleased() : std::runtime_error("the main thread is no longer serving calls") {}
};

struct DispatcherState;

// A background thread's handle to the main thread. Copyable, usable from any thread, and safe to
// keep after the dispatcher it came from is gone: calls then fail instead of touching freed data.
class MainThreadLink
{
public:
    MainThreadLink() = default;

    // Runs routine on the main thread between two events and blocks until it has run. An
    // exception the routine throws is thrown again here. On the main thread the routine runs at
    // once. Throws EThreadReleased if the dispatcher shut down before the routine started.
    void Call(const std::function<void()>& routine) const;

    // Queues routine for the main thread without waiting. Returns false, dropping the routine,
    // once the dispatcher has shut down.
    bool Post(std::function<void()> routine) const;

    bool IsMainThread() const;

    // A new identifier for a thread of this facility; unsigned, never 0.
    unsigned NextThreadId() const;

    // Runs job on a background thread of the facility's pool. Any thread; still works after
    // the dispatcher is gone (the job's own calls then fail).
    void RunInBackground(std::function<void()> job, TThreadPriority priority) const;

private:
    friend class MainThreadDispatcher;
    explicit MainThreadLink(std::shared_ptr<DispatcherState> state) : m_state(std::move(state)) {}
    std::shared_ptr<DispatcherState> m_state;
};

// Serves MainThreadLink calls on the main thread, where the event loop runs them one at a time.
// Create it on the main thread. Routines travel through a queue guarded by a std::mutex, so the
// hand-over is visible to ThreadSanitizer; the Qt event only wakes the main thread.
//
// Shutdown (explicit, or by destruction) refuses new routines, drops queued ones and releases
// every caller whose routine has not started: they get EThreadReleased instead of hanging.
class MainThreadDispatcher : public QObject
{
    Q_OBJECT
public:
    MainThreadDispatcher();
    ~MainThreadDispatcher() override;

    MainThreadLink Link() const { return MainThreadLink(m_state); }

    // Main thread only.
    void Shutdown();

private:
    friend struct DispatcherState;
    void Drain();

    std::shared_ptr<DispatcherState> m_state;
};

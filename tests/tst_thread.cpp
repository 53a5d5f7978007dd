// The thread facility's guarantees, each with a test that fails without it.
#include "MainThreadDispatcher.h"
#include "TThread.h"
#include "WorkerPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <thread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {
// A thread whose body is a function, with a flag raised by its destructor.
class TestThread : public TThread
{
public:
    TestThread(MainThreadLink link, std::function<void(TestThread&)> body,
               std::shared_ptr<std::atomic<bool>> destroyed = nullptr)
        : TThread(std::move(link)), m_body(std::move(body)), m_destroyed(std::move(destroyed))
    {
        // Set after the base is built: Execute must still see it.
        FieldSetInConstructor = 42;
    }
    ~TestThread() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    using TThread::Queue;
    using TThread::SafePoint;
    using TThread::Synchronize;
    int FieldSetInConstructor = 0;

protected:
    void Execute() override { m_body(*this); }

private:
    std::function<void(TestThread&)> m_body;
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};
} // namespace

class TestThreadFacility : public QObject
{
    Q_OBJECT
private slots:
    void objectIsSetUpBeforeExecute();
    void synchronizeRunsOnMainThreadAndBlocks();
    void synchronizeRaisesRoutineErrorInCaller();
    void synchronizeOnMainThreadRunsDirectly();
    void onTerminateRunsOnceOnMainThreadThenFrees();
    void terminateOnlySetsTheRequest();
    void suspendPausesAtSafePointOnly();
    void priorityLowestLowersTheThread();
    void threadIdsAreDistinct();
    void shutdownReleasesThreadInSynchronize();
    void shutdownDuringRunningRoutineKeepsCallerBlocked();
    void hungJobsDoNotHoldUpTheQueue();
    void overloadAddsNoThreads();
    void stuckJobsAddABoundedNumberOfThreads();
    void routineWithNestedLoopLetsLaterRoutinesRun();
    void sequenceRunsBodiesInTurnAndHandsBackInBundles();
    void sequenceAfterShutdownFreesItsThreads();
};

void TestThreadFacility::objectIsSetUpBeforeExecute()
{
    MainThreadDispatcher dispatcher;
    std::atomic<int> seenField{0};
    std::atomic<bool> seenHandler{false};
    std::atomic<bool> seenFree{false};
    bool terminated = false;
    auto* thread = new TestThread(dispatcher.Link(), [&](TestThread& self) {
        seenField = self.FieldSetInConstructor;
        seenHandler = static_cast<bool>(self.OnTerminate);
        seenFree = self.FreeOnTerminate;
    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_VERIFY(terminated);
    QCOMPARE(seenField.load(), 42);
    QVERIFY(seenHandler);
    QVERIFY(seenFree);
}

void TestThreadFacility::synchronizeRunsOnMainThreadAndBlocks()
{
    MainThreadDispatcher dispatcher;
    const auto mainThread = QThread::currentThread();
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> routineDoneBeforeReturn{false};
    bool terminated = false;
    auto* thread = new TestThread(dispatcher.Link(), [&](TestThread& self) {
        bool routineDone = false; // written by the main thread while this one waits
        self.Synchronize([&] {
            ranOnMain = QThread::currentThread() == mainThread;
            routineDone = true;
        });
        routineDoneBeforeReturn = routineDone;
    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_VERIFY(terminated);
    QVERIFY(ranOnMain);
    QVERIFY(routineDoneBeforeReturn);
}

void TestThreadFacility::synchronizeRaisesRoutineErrorInCaller()
{
    MainThreadDispatcher dispatcher;
    std::string caught;
    bool terminated = false;
    auto* thread = new TestThread(dispatcher.Link(), [&](TestThread& self) {
        try {
            self.Synchronize([] { throw std::runtime_error("routine failed"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_VERIFY(terminated);
    QCOMPARE(caught, std::string("routine failed"));
}

void TestThreadFacility::synchronizeOnMainThreadRunsDirectly()
{
    MainThreadDispatcher dispatcher;
    bool ran = false;
    dispatcher.Link().Call([&] { ran = true; });
    QVERIFY(ran); // no event loop turn was needed
}

void TestThreadFacility::onTerminateRunsOnceOnMainThreadThenFrees()
{
    MainThreadDispatcher dispatcher;
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    int calls = 0;
    bool destroyedDuringHandler = true;
    bool onMain = false;
    auto* thread = new TestThread(
        dispatcher.Link(), [](TestThread&) { throw std::runtime_error("body failed"); }, destroyed);
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) {
        ++calls;
        onMain = QThread::currentThread() == qApp->thread();
        destroyedDuringHandler = *destroyed;
    };
    thread->Start();
    QTRY_VERIFY(*destroyed);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
    QVERIFY(onMain);
    QVERIFY(!destroyedDuringHandler);
}

void TestThreadFacility::terminateOnlySetsTheRequest()
{
    MainThreadDispatcher dispatcher;
    std::atomic<bool> started{false};
    bool terminated = false;
    auto* thread = new TestThread(dispatcher.Link(), [&](TestThread& self) {
        started = true;
        while (!self.Terminated())
            std::this_thread::yield();
    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_VERIFY(started);
    QVERIFY(!thread->Terminated());
    thread->Terminate();
    QVERIFY(thread->Terminated());
    QTRY_VERIFY(terminated);
}

void TestThreadFacility::suspendPausesAtSafePointOnly()
{
    MainThreadDispatcher dispatcher;
    std::atomic<int> stage{0};
    bool terminated = false;
    TestThread* thread = nullptr;
    thread = new TestThread(dispatcher.Link(), [&](TestThread& self) {
        // A pause requested while a main-thread call is pending never stops that call.
        self.Synchronize([&] { thread->Suspend(); });
        stage = 1;
        self.SafePoint();
        stage = 2;
    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_COMPARE(stage.load(), 1);
    QVERIFY(thread->Suspended());
    // Nothing signals that a paused thread stays paused; give it time to go wrong.
    QTest::qWait(100);
    QCOMPARE(stage.load(), 1);
    thread->Resume();
    QVERIFY(!thread->Suspended());
    QTRY_VERIFY(terminated);
    QCOMPARE(stage.load(), 2);
}

void TestThreadFacility::priorityLowestLowersTheThread()
{
    MainThreadDispatcher dispatcher;
    const int mainNice = CurrentThreadNice();
    std::atomic<int> threadNice{mainNice};
    bool terminated = false;
    auto* thread =
        new TestThread(dispatcher.Link(), [&](TestThread&) { threadNice = CurrentThreadNice(); });
    thread->Priority = tpLowest;
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_VERIFY(terminated);
    QVERIFY2(threadNice > mainNice, "the thread's nice value was not raised");
    QCOMPARE(CurrentThreadNice(), mainNice); // the main thread keeps its level
}

void TestThreadFacility::threadIdsAreDistinct()
{
    MainThreadDispatcher dispatcher;
    TestThread a(dispatcher.Link(), [](TestThread&) {});
    TestThread b(dispatcher.Link(), [](TestThread&) {});
    QVERIFY(a.ThreadID() != 0u);
    QVERIFY(a.ThreadID() != b.ThreadID());
}

void TestThreadFacility::shutdownReleasesThreadInSynchronize()
{
    auto dispatcher = std::make_unique<MainThreadDispatcher>();
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> waiting{false};
    std::atomic<bool> released{false};
    auto* thread = new TestThread(
        dispatcher->Link(),
        [&](TestThread& self) {
            waiting = true;
            try {
                self.Synchronize([] { QFAIL("the routine must not run after shutdown"); });
            } catch (const EThreadReleased&) {
                released = true;
            }
        },
        destroyed);
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [](TThread*) { QFAIL("no handler runs after shutdown"); };
    thread->Start();
    // Wait for the thread to be inside Synchronize without serving the call: no event loop.
    while (!waiting)
        std::this_thread::yield();
    // The window closes: the dispatcher goes while the thread waits.
    dispatcher.reset();
    QTRY_VERIFY(released);
    QTRY_VERIFY(*destroyed);
}

void TestThreadFacility::shutdownDuringRunningRoutineKeepsCallerBlocked()
{
    auto dispatcher = std::make_unique<MainThreadDispatcher>();
    std::atomic<bool> returned{false};
    bool returnedWhileRoutineRan = true;
    bool terminated = false;
    auto* thread = new TestThread(dispatcher->Link(), [&](TestThread& self) {
        try {
            self.Synchronize([&] {
                dispatcher->Shutdown();
                QTest::qWait(50); // the caller must still be blocked here
                returnedWhileRoutineRan = returned;
            });
        } catch (...) {
        }
        returned = true;
    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { terminated = true; };
    thread->Start();
    QTRY_VERIFY(returned);
    QVERIFY(!returnedWhileRoutineRan);
    QVERIFY(!terminated); // shut down: the handler is dropped
}

void TestThreadFacility::hungJobsDoNotHoldUpTheQueue()
{
    // Every pool thread stuck in a read that never returns, then one more job.
    auto pool = WorkerPool::Create();
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    std::atomic<int> stuck{0};
    for (int i = 0; i < pool->Cap(); ++i) {
        pool->Run(
            [&] {
                ++stuck;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    release.wait(lock, [&] { return released; });
                }
                --stuck;
            },
            tpLowest);
    }
    QTRY_COMPARE(stuck.load(), pool->Cap());
    std::atomic<bool> ranLater{false};
    pool->Run([&] { ranLater = true; }, tpLowest);
    QTRY_VERIFY(ranLater);
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    release.notify_all();
    QTRY_COMPARE(stuck.load(), 0); // nothing of this stack is in use when it goes
}

void TestThreadFacility::overloadAddsNoThreads()
{
    // Far more short jobs than threads: the queue grows, the threads do not.
    auto pool = WorkerPool::Create();
    std::atomic<int> done{0};
    std::atomic<int> mostThreads{0};
    const int jobs = 10 * pool->Cap();
    for (int i = 0; i < jobs; ++i) {
        pool->Run(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a slow read
                mostThreads = std::max(mostThreads.load(), pool->Threads());
                ++done;
            },
            tpLowest);
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), jobs, 30000);
    QCOMPARE(mostThreads.load(), pool->Cap());
}

void TestThreadFacility::stuckJobsAddABoundedNumberOfThreads()
{
    auto pool = WorkerPool::Create();
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    std::atomic<int> running{0};
    const int stuckJobs = pool->Cap() + 2 * WorkerPool::MaxExtraThreads;
    for (int i = 0; i < stuckJobs; ++i) {
        pool->Run(
            [&] {
                ++running;
                std::unique_lock<std::mutex> lock(mutex);
                release.wait(lock, [&] { return released; });
                --running;
            },
            tpLowest);
    }
    QTRY_COMPARE(running.load(), pool->Cap() + WorkerPool::MaxExtraThreads);
    QCOMPARE(pool->Threads(), pool->Cap() + WorkerPool::MaxExtraThreads);
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    release.notify_all();
    QTRY_COMPARE(running.load(), 0);
    QTRY_COMPARE(pool->Threads(), pool->Cap()); // the extra threads end with their jobs
}

namespace {
// Counts the times the main thread is woken to serve the facility's routines.
class WakeCounter : public QObject
{
public:
    int wakes = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && qobject_cast<MainThreadDispatcher*>(watched))
            ++wakes;
        return false;
    }
};
} // namespace

// Threads started in sequence run one after another on one pooled thread, each with the
// guarantees of its own start: what a body queues runs before its end handler, the handlers run
// in order on the main thread, and each object is freed after its handler. What they hand back
// wakes the main thread a few times, not once per thread.
void TestThreadFacility::sequenceRunsBodiesInTurnAndHandsBackInBundles()
{
    MainThreadDispatcher dispatcher;
    WakeCounter counter;
    qApp->installEventFilter(&counter);
    constexpr int Count = 200;
    QStringList handedBack;
    std::vector<std::thread::id> ranOn(Count);
    std::vector<std::shared_ptr<std::atomic<bool>>> destroyed;
    std::vector<TThread*> threads;
    QEventLoop loop;
    for (int k = 0; k < Count; ++k) {
        destroyed.push_back(std::make_shared<std::atomic<bool>>(false));
        auto* thread = new TestThread(
            dispatcher.Link(),
            [k, &ranOn, &handedBack](TestThread& self) {
                ranOn[k] = std::this_thread::get_id();
                // A body takes as long as a small read, so that the main thread, waiting in its
                // event loop, would be woken for each one that handed back on its own.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                self.Queue([k, &handedBack] { handedBack << QStringLiteral("queued %1").arg(k); });
                if (k == 1)
                    throw std::runtime_error("a body fails");
            },
            destroyed.back());
        thread->FreeOnTerminate = true;
        thread->OnTerminate = [k, &handedBack, &loop,
                               mainThread = QThread::currentThread()](TThread*) {
            if (QThread::currentThread() == mainThread)
                handedBack << QStringLiteral("ended %1").arg(k);
            if (k == Count - 1)
                loop.quit();
        };
        threads.push_back(thread);
    }
    QElapsedTimer elapsed;
    elapsed.start();
    TThread::StartInSequence(threads);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(handedBack.size(), 2 * Count);
    qApp->removeEventFilter(&counter);
    for (int k = 0; k < Count; ++k) {
        QCOMPARE(handedBack.at(2 * k), QStringLiteral("queued %1").arg(k));
        QCOMPARE(handedBack.at(2 * k + 1), QStringLiteral("ended %1").arg(k));
        QVERIFY(*destroyed[k]);
        QCOMPARE(ranOn[k], ranOn[0]);
    }
    QVERIFY(ranOn[0] != std::this_thread::get_id());
    // A bundle at most every HandOverEvery, and the last one.
    const auto bundles = elapsed.elapsed() / TThread::HandOverEvery.count() + 2;
    QVERIFY2(counter.wakes <= bundles, qPrintable(QString::number(counter.wakes)));
}

// When the main thread stops serving calls mid-sequence, the rest of the sequence still runs and
// every object is freed, with no handler run.
void TestThreadFacility::sequenceAfterShutdownFreesItsThreads()
{
    auto dispatcher = std::make_unique<MainThreadDispatcher>();
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    std::atomic<bool> waiting{false};
    std::vector<std::shared_ptr<std::atomic<bool>>> destroyed;
    std::vector<TThread*> threads;
    for (int k = 0; k < 3; ++k) {
        destroyed.push_back(std::make_shared<std::atomic<bool>>(false));
        auto* thread = new TestThread(
            dispatcher->Link(),
            [&, k](TestThread&) {
                if (k != 0)
                    return;
                waiting = true;
                std::unique_lock<std::mutex> lock(mutex);
                release.wait(lock, [&] { return released; });
            },
            destroyed.back());
        thread->FreeOnTerminate = true;
        thread->OnTerminate = [](TThread*) { QFAIL("no handler runs after shutdown"); };
        threads.push_back(thread);
    }
    TThread::StartInSequence(threads);
    QTRY_VERIFY(waiting);
    dispatcher.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    release.notify_all();
    for (const auto& flag : destroyed)
        QTRY_VERIFY(*flag);
}

QTEST_GUILESS_MAIN(TestThreadFacility)
// A posted routine that waits in a nested event loop (as a message box does): what was queued
// behind it and what other threads post meanwhile run inside that loop, in order, instead of
// waiting for the routine to end.
void TestThreadFacility::routineWithNestedLoopLetsLaterRoutinesRun()
{
    MainThreadDispatcher dispatcher;
    const MainThreadLink link = dispatcher.Link();
    QStringList ran;
    // A message box's own event loop, left when `count` routines have run.
    const auto waitInNestedLoop = [&ran](int count) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (ran.size() == count)
                loop.quit();
        });
        check.start(10);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return ran.size() == count;
    };
    bool nestedSawQueued = false;
    bool nestedSawPosted = false;
    link.Post([&] {
        ran << QStringLiteral("first");
        nestedSawQueued = waitInNestedLoop(2);
        std::thread([link, &ran] {
            link.Post([&ran] { ran << QStringLiteral("second"); });
            link.Post([&ran] { ran << QStringLiteral("third"); });
        }).join();
        nestedSawPosted = waitInNestedLoop(4);
    });
    link.Post([&] { ran << QStringLiteral("queued"); });
    QTRY_COMPARE(ran.size(), 4);
    QVERIFY(nestedSawQueued);
    QVERIFY(nestedSawPosted);
    QCOMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("queued"),
                               QStringLiteral("second"), QStringLiteral("third")}));
}

#include "tst_thread.moc"

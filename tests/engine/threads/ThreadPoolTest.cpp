#include "engine/threads/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/log/LogCapture.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// Counts events from other threads; waits are bounded only so a broken pool
// fails the test instead of hanging it.
class Counter {
public:
    void Hit() {
        // Notify under the lock: the waiter may destroy the counter as soon
        // as it sees the new value.
        std::lock_guard lock(m_);
        ++n_;
        cv_.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, 5s, [&] { return n_ >= n; });
    }
    int value() {
        std::lock_guard lock(m_);
        return n_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int n_ = 0;
};

TEST(ThreadPoolWaitHandle, ManualResetReleasesUntilReset) {
    WaitHandle handle(WaitHandle::ResetMode::Manual);
    EXPECT_FALSE(handle.WaitOne(0ms));
    handle.Set();
    EXPECT_TRUE(handle.WaitOne(0ms));
    EXPECT_TRUE(handle.WaitOne(0ms));
    EXPECT_TRUE(handle.IsSet());
    handle.Reset();
    EXPECT_FALSE(handle.WaitOne(1ms));
}

TEST(ThreadPoolWaitHandle, AutoResetReleasesOneWaitPerSignal) {
    WaitHandle handle(WaitHandle::ResetMode::Auto, /*initiallySet=*/true);
    EXPECT_TRUE(handle.WaitOne(0ms));
    EXPECT_FALSE(handle.WaitOne(0ms));

    // Signals do not add up: each Set releases one waiter, so the second Set
    // comes only after the first waiter is through.
    Counter released;
    std::thread a([&] { if (handle.WaitOne()) released.Hit(); });
    std::thread b([&] { if (handle.WaitOne()) released.Hit(); });
    handle.Set();
    ASSERT_TRUE(released.WaitFor(1));
    handle.Set();
    ASSERT_TRUE(released.WaitFor(2));
    a.join();
    b.join();
    EXPECT_EQ(released.value(), 2);
    EXPECT_FALSE(handle.IsSet());
}

TEST(ThreadPoolWaitHandle, SetWakesABlockedWaiter) {
    WaitHandle handle;
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = handle.WaitOne(WaitHandle::kInfinite); });
    handle.Set();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(ThreadPoolWaitHandle, AReleasedWaiterMayDestroyTheHandleAtOnce) {
    // Set must not touch the handle once a waiter can have it: under the
    // thread sanitizer any later access shows up as a race with the delete.
    for (const auto mode : {WaitHandle::ResetMode::Manual, WaitHandle::ResetMode::Auto}) {
        SCOPED_TRACE(mode == WaitHandle::ResetMode::Auto ? "auto" : "manual");
        for (int i = 0; i < 100; ++i) {
            auto* handle = new WaitHandle(mode);
            std::thread waiter([handle] {
                EXPECT_TRUE(handle->WaitOne());
                delete handle;
            });
            handle->Set();
            waiter.join();
        }
    }
}

TEST(ThreadPool, RunsEveryJobOnItsWorkers) {
    ThreadPool pool(3);
    EXPECT_EQ(pool.workerCount(), 3u);
    Counter done;
    std::mutex m;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(pool.Submit([&] {
            {
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
            }
            done.Hit();
        }));
    }
    ASSERT_TRUE(done.WaitFor(50));
    std::lock_guard lock(m);
    EXPECT_LE(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(ThreadPool, DefaultSizeIsClamped) {
    const auto n = ThreadPool::DefaultWorkerCount();
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 8u);
    ThreadPool pool;
    EXPECT_EQ(pool.workerCount(), n);
}

TEST(ThreadPool, ThrowingJobIsLoggedAndThePoolKeepsWorking) {
    Logger logger;
    Debug::Install(&logger);
    LogCapture capture(logger);
    {
        ThreadPool pool(2);
        Counter done;
        pool.Submit([] { throw std::runtime_error("job failed"); });
        pool.Submit([&] { done.Hit(); });
        ASSERT_TRUE(done.WaitFor(1));
    }  // joined: the failing job has certainly been logged
    capture.Flush();
    EXPECT_TRUE(capture.Contains(LogType::Exception, "job failed")) << capture.Dump();
    Debug::Install(nullptr);
}

TEST(ThreadPool, DestructorDrainsQueuedJobs) {
    std::atomic<int> ran{0};
    auto gate = std::make_shared<WaitHandle>();
    {
        ThreadPool pool(1);
        pool.Submit([&] { gate->WaitOne(); });  // holds the only worker
        for (int i = 0; i < 20; ++i) pool.Submit([&] { ++ran; });
        gate->Set();
    }
    EXPECT_EQ(ran.load(), 20);
}

TEST(ThreadPoolRegisterWait, SignalRunsTheCallbackOnceOnAPoolThread) {
    ThreadPool pool(2);
    auto handle = std::make_shared<WaitHandle>(WaitHandle::ResetMode::Auto);
    Counter calls;
    std::atomic<bool> sawTimeout{false};
    std::atomic<bool> onMain{false};
    const auto mainId = std::this_thread::get_id();
    RegisteredWait wait = pool.RegisterWait(
        handle,
        [&](bool timedOut) {
            sawTimeout = sawTimeout || timedOut;
            onMain = onMain || std::this_thread::get_id() == mainId;
            calls.Hit();
        },
        WaitHandle::kInfinite, /*executeOnlyOnce=*/true);
    EXPECT_TRUE(wait.registered());
    handle->Set();
    ASSERT_TRUE(calls.WaitFor(1));
    EXPECT_FALSE(sawTimeout.load());
    EXPECT_FALSE(onMain.load());
    EXPECT_FALSE(wait.registered());
    EXPECT_FALSE(wait.Unregister());

    // The registration is gone, so nothing consumes a second signal.
    handle->Set();
    EXPECT_TRUE(handle->WaitOne(0ms));
    EXPECT_EQ(calls.value(), 1);
}

TEST(ThreadPoolRegisterWait, TimeoutRunsTheCallbackWithTimedOut) {
    ThreadPool pool(2);
    auto handle = std::make_shared<WaitHandle>();
    Counter calls;
    std::atomic<bool> timedOutSeen{false};
    pool.RegisterWait(
        handle,
        [&](bool timedOut) {
            timedOutSeen = timedOut;
            calls.Hit();
        },
        10ms, true);
    ASSERT_TRUE(calls.WaitFor(1));
    EXPECT_TRUE(timedOutSeen.load());
}

TEST(ThreadPoolRegisterWait, RepeatingWaitFiresForEverySignalUntilUnregistered) {
    ThreadPool pool(2);
    auto handle = std::make_shared<WaitHandle>(WaitHandle::ResetMode::Auto);
    Counter calls;
    std::atomic<int> timeouts{0};
    RegisteredWait wait = pool.RegisterWait(
        handle,
        [&](bool timedOut) {
            timeouts += timedOut;
            calls.Hit();
        },
        WaitHandle::kInfinite, /*executeOnlyOnce=*/false);
    for (int i = 1; i <= 3; ++i) {
        handle->Set();
        ASSERT_TRUE(calls.WaitFor(i));
    }
    EXPECT_EQ(timeouts.load(), 0);
    EXPECT_TRUE(wait.Unregister());
    EXPECT_FALSE(wait.Unregister());

    handle->Set();  // unregistered: the signal stays for whoever waits next
    EXPECT_TRUE(handle->WaitOne(0ms));
    EXPECT_EQ(calls.value(), 3);
}

TEST(ThreadPoolRegisterWait, RepeatingTimeoutKeepsFiringUntilItUnregistersItself) {
    std::atomic<int> calls{0};
    std::atomic<int> timeouts{0};
    Counter third;
    {
        ThreadPool pool(2);
        auto handle = std::make_shared<WaitHandle>();
        auto wait = std::make_shared<RegisteredWait>();
        auto assigned = std::make_shared<WaitHandle>();  // `wait` is written before any callback reads it
        *wait = pool.RegisterWait(
            handle,
            [&, wait, assigned](bool timedOut) {
                assigned->WaitOne();
                timeouts += timedOut;
                if (++calls == 3) {
                    EXPECT_TRUE(wait->Unregister());
                    third.Hit();
                }
            },
            1ms, /*executeOnlyOnce=*/false);
        assigned->Set();
        ASSERT_TRUE(third.WaitFor(1));
    }
    // Pool joined: had the wait re-armed after unregistering, there would be more calls.
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(timeouts.load(), 3);
}

TEST(ThreadPoolRegisterWait, UnregisteredOrShutDownWaitsNeverCallBack) {
    std::atomic<int> calls{0};
    auto handle = std::make_shared<WaitHandle>(WaitHandle::ResetMode::Auto);
    RegisteredWait survivor;
    {
        ThreadPool pool(2);
        RegisteredWait early = pool.RegisterWait(handle, [&](bool) { ++calls; }, WaitHandle::kInfinite, true);
        EXPECT_TRUE(early.Unregister());
        handle->Set();
        EXPECT_TRUE(handle->WaitOne(0ms));  // not consumed by the cancelled wait

        survivor = pool.RegisterWait(handle, [&](bool) { ++calls; }, WaitHandle::kInfinite, false);
    }
    handle->Set();  // after shutdown: no pool thread is left to call back
    EXPECT_TRUE(handle->WaitOne(0ms));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(survivor.Unregister());
}

TEST(ThreadPool, AJobOrCallbackMayDestroyItsPoolWhileItIsBeingHandedOver) {
    // The task can run, and delete the pool, before Submit or RegisterWait
    // has returned; neither may touch the pool object after handing it over.
    using Destroy = std::function<void()>;
    struct Case {
        const char* name;
        std::function<void(ThreadPool&, Destroy)> handOver;
    };
    const std::vector<Case> cases = {
        {"job", [](ThreadPool& pool, Destroy destroy) { EXPECT_TRUE(pool.Submit(std::move(destroy))); }},
        {"registered wait",
         [](ThreadPool& pool, Destroy destroy) {
             auto signalled = std::make_shared<WaitHandle>(WaitHandle::ResetMode::Manual, /*initiallySet=*/true);
             pool.RegisterWait(signalled, [destroy](bool) { destroy(); }, WaitHandle::kInfinite, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 50; ++i) {
            auto* pool = new ThreadPool(1);
            Counter destroyed;
            c.handOver(*pool, [pool, &destroyed] {
                delete pool;
                destroyed.Hit();
            });
            ASSERT_TRUE(destroyed.WaitFor(1));
        }
    }
}

TEST(ThreadPool, SubmitAndRegisterRejectEmptyInput) {
    ThreadPool pool(2);
    EXPECT_FALSE(pool.Submit(nullptr));
    EXPECT_FALSE(pool.RegisterWait(nullptr, [](bool) {}, 1ms, true).registered());
    EXPECT_FALSE(pool.RegisterWait(std::make_shared<WaitHandle>(), nullptr, 1ms, true).registered());
}

}  // namespace
}  // namespace engine

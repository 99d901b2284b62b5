#include "engine/threads/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/log/Debug.h"

namespace engine {

using SteadyTime = std::chrono::steady_clock::time_point;

struct RegisteredWait::State {
    std::shared_ptr<WaitHandle> handle;
    std::function<void(bool)> callback;
    std::chrono::milliseconds timeout{};
    bool once = false;
    std::weak_ptr<ThreadPool::Core> core;
    std::atomic<bool> cancelled{false};  // unregistered or pool shut down
    std::atomic<bool> finished{false};   // a run-once wait has fired
    // Guarded by the core's mutex.
    bool inFlight = false;
    SteadyTime deadline;
    std::uint64_t listenerId = 0;
};

struct ThreadPool::Core {
    std::mutex mutex;
    std::condition_variable workCv;
    std::condition_variable waitCv;
    std::deque<std::function<void()>> jobs;
    std::vector<std::shared_ptr<RegisteredWait::State>> waits;
    bool stopping = false;
    bool wake = false;  // the waiter thread should rescan
    std::vector<std::thread> workers;
    std::thread waiter;

    // Watches the registered waits; runs on its own thread.
    static void WaiterLoop(const std::shared_ptr<Core>& core);
    static void Drop(RegisteredWait::State& state);

    void Wake() {
        {
            std::lock_guard lock(mutex);
            wake = true;
        }
        waitCv.notify_one();
    }
};

namespace {

using State = RegisteredWait::State;
using Core = ThreadPool::Core;

SteadyTime DeadlineAfter(std::chrono::milliseconds timeout) {
    if (timeout < std::chrono::milliseconds::zero()) return SteadyTime::max();
    return std::chrono::steady_clock::now() + timeout;
}

void RunJob(std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

void WorkerLoop(const std::shared_ptr<Core>& core) {
    std::unique_lock lock(core->mutex);
    for (;;) {
        core->workCv.wait(lock, [&] { return core->stopping || !core->jobs.empty(); });
        if (core->jobs.empty()) return;  // stopping, and everything drained
        auto job = std::move(core->jobs.front());
        core->jobs.pop_front();
        lock.unlock();
        RunJob(job);
        job = nullptr;  // captures die outside the lock
        lock.lock();
    }
}

// Queues the callback of `state`; caller holds the core's lock.
void Fire(Core& core, const std::shared_ptr<State>& state, bool timedOut) {
    state->inFlight = true;
    core.jobs.push_back([state, timedOut] {
        if (!state->cancelled.load()) {
            try {
                state->callback(timedOut);
            } catch (...) {
                Debug::LogException(std::current_exception());
            }
        }
        std::function<void(bool)> spent;
        if (auto core = state->core.lock()) {
            {
                std::lock_guard lock(core->mutex);
                state->inFlight = false;
                state->deadline = DeadlineAfter(state->timeout);
                // Done for good: let go of the callback, which may hold the
                // RegisteredWait (and so this state) itself.
                if (state->cancelled || state->finished) spent = std::move(state->callback);
                core->wake = true;
            }
            core->waitCv.notify_one();
        } else {
            spent = std::move(state->callback);
        }
    });
    core.workCv.notify_one();
}

}  // namespace

void Core::Drop(RegisteredWait::State& state) { state.handle->RemoveListener(state.listenerId); }

void Core::WaiterLoop(const std::shared_ptr<Core>& core) {
    std::unique_lock lock(core->mutex);
    std::vector<std::function<void(bool)>> spent;
    while (!core->stopping) {
        core->wake = false;
        const auto now = std::chrono::steady_clock::now();
        SteadyTime next = SteadyTime::max();
        auto& waits = core->waits;
        for (std::size_t i = 0; i < waits.size();) {
            const auto state = waits[i];
            bool drop = state->cancelled.load();
            if (!drop && !state->inFlight) {
                bool fire = true, timedOut = false;
                if (state->handle->TryConsume())
                    timedOut = false;
                else if (state->deadline <= now)
                    timedOut = true;
                else
                    fire = false;
                if (fire) {
                    Fire(*core, state, timedOut);
                    if (state->once) {
                        state->finished = true;
                        drop = true;
                    }
                } else {
                    next = std::min(next, state->deadline);
                }
            }
            if (drop) {
                Drop(*state);
                if (!state->inFlight) spent.push_back(std::move(state->callback));
                waits[i] = std::move(waits.back());
                waits.pop_back();
            } else {
                ++i;
            }
        }
        if (!spent.empty()) {
            // Captured state may call back into the pool when destroyed.
            lock.unlock();
            spent.clear();
            lock.lock();
            if (core->wake || core->stopping) continue;
        }
        const auto woken = [&] { return core->wake || core->stopping; };
        if (next == SteadyTime::max())
            core->waitCv.wait(lock, woken);
        else
            core->waitCv.wait_until(lock, next, woken);
    }
}

// ---- RegisteredWait -------------------------------------------------------

bool RegisteredWait::Unregister() {
    if (!state_) return false;
    const bool wasActive = !state_->cancelled.exchange(true) && !state_->finished.load();
    // Let the waiter thread drop it now rather than at its next timeout.
    if (auto core = state_->core.lock()) core->Wake();
    return wasActive;
}

bool RegisteredWait::registered() const {
    return state_ && !state_->cancelled.load() && !state_->finished.load();
}

// ---- ThreadPool -----------------------------------------------------------

std::size_t ThreadPool::DefaultWorkerCount() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

ThreadPool::ThreadPool(std::size_t workers) : core_(std::make_shared<Core>()) {
    if (workers == 0) workers = DefaultWorkerCount();
    core_->workers.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        core_->workers.emplace_back([core = core_] { WorkerLoop(core); });
    core_->waiter = std::thread([core = core_] { Core::WaiterLoop(core); });
}

ThreadPool::~ThreadPool() {
    std::vector<std::shared_ptr<State>> cancelled;
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        for (const auto& state : core_->waits) {
            state->cancelled = true;
            Core::Drop(*state);
        }
        cancelled.swap(core_->waits);
    }
    core_->workCv.notify_all();
    core_->waitCv.notify_all();
    // Threads hold the core alive, so a pool destroyed by one of its own
    // jobs lets that thread finish on its own instead of joining itself.
    const auto self = std::this_thread::get_id();
    auto finish = [self](std::thread& t) {
        if (!t.joinable()) return;
        if (t.get_id() == self)
            t.detach();
        else
            t.join();
    };
    finish(core_->waiter);
    for (auto& t : core_->workers) finish(t);
    // No thread runs callbacks any more; break any callback -> wait cycles.
    // (A pool destroyed from its own callback leaves that one running; it
    // lets go of itself when it returns.)
    std::vector<std::function<void(bool)>> spent;
    {
        std::lock_guard lock(core_->mutex);
        for (const auto& state : cancelled)
            if (!state->inFlight) spent.push_back(std::move(state->callback));
    }
}

bool ThreadPool::Submit(std::function<void()> job) {
    if (!job) return false;
    // The job may destroy this pool before Submit returns: from here on only
    // the core, kept alive by this local owner, is touched.
    const std::shared_ptr<Core> core = core_;
    {
        std::lock_guard lock(core->mutex);
        if (core->stopping) return false;
        core->jobs.push_back(std::move(job));
    }
    core->workCv.notify_one();
    return true;
}

RegisteredWait ThreadPool::RegisterWait(std::shared_ptr<WaitHandle> handle,
                                        std::function<void(bool timedOut)> callback,
                                        std::chrono::milliseconds timeout, bool executeOnlyOnce) {
    RegisteredWait result;
    if (!handle || !callback) return result;
    // The callback may destroy this pool before RegisterWait returns (as in Submit).
    const std::shared_ptr<Core> core = core_;
    auto state = std::make_shared<State>();
    state->handle = std::move(handle);
    state->callback = std::move(callback);
    state->timeout = timeout;
    state->once = executeOnlyOnce;
    state->core = core;
    state->deadline = DeadlineAfter(timeout);
    std::weak_ptr<Core> weak = core;
    state->listenerId = state->handle->AddListener([weak] {
        if (auto core = weak.lock()) core->Wake();
    });
    {
        std::lock_guard lock(core->mutex);
        if (core->stopping) {
            state->cancelled = true;
            Core::Drop(*state);
            return result;
        }
        core->waits.push_back(state);
        core->wake = true;
    }
    core->waitCv.notify_one();
    result.state_ = std::move(state);
    return result;
}

std::size_t ThreadPool::workerCount() const { return core_->workers.size(); }

}  // namespace engine

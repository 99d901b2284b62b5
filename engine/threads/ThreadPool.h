#pragma once
// A small pool of worker threads, plus registered waits: a callback run on a
// pool thread when a WaitHandle is signalled or a timeout passes.
//
// Shutdown (the destructor): registered waits are cancelled and their
// callbacks never start; jobs already submitted are drained (all run before
// the destructor returns); Submit during or after shutdown is refused.
// A job that throws is logged with Debug::LogException.
// Timeouts are real (steady) time: they are thread timeouts, not game time.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "engine/threads/WaitHandle.h"

namespace engine {

class ThreadPool;

// Returned by ThreadPool::RegisterWait. Dropping it does not unregister.
class RegisteredWait {
public:
    RegisteredWait() = default;
    // Stops future callbacks; one already running is not waited for (so a
    // callback may unregister itself). True if it was still registered.
    bool Unregister();
    bool registered() const;

    struct State;  // defined by the pool

private:
    friend class ThreadPool;
    std::shared_ptr<State> state_;
};

class ThreadPool {
public:
    // 0 workers: hardware concurrency clamped to 2..8.
    explicit ThreadPool(std::size_t workers = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // False (and the job is dropped) once shutdown has begun.
    bool Submit(std::function<void()> job);

    // `callback(timedOut)` runs on a pool thread when `handle` is signalled
    // (false) or `timeout` passes without a signal (true); a negative timeout
    // never times out. With executeOnlyOnce false the wait re-arms after each
    // callback returns (the timeout restarting then), so one registration
    // never has two callbacks running at once.
    RegisteredWait RegisterWait(std::shared_ptr<WaitHandle> handle,
                                std::function<void(bool timedOut)> callback,
                                std::chrono::milliseconds timeout, bool executeOnlyOnce);

    std::size_t workerCount() const;
    static std::size_t DefaultWorkerCount();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace engine

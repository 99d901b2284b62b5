#pragma once
// An event threads wait on. Manual reset: stays signalled until Reset and
// releases every waiter. Auto reset: each signal releases one waiter (or one
// registered wait) and clears itself.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

class WaitHandle {
public:
    enum class ResetMode { Manual, Auto };
    static constexpr std::chrono::milliseconds kInfinite{-1};

    explicit WaitHandle(ResetMode mode = ResetMode::Manual, bool initiallySet = false);
    WaitHandle(const WaitHandle&) = delete;
    WaitHandle& operator=(const WaitHandle&) = delete;

    // Safe to call on several threads at once, and a waiter released by it
    // may destroy the handle at once: Set touches nothing of the handle
    // after its lock is let go (listeners are called from a copy).
    void Set();
    void Reset();
    // True when signalled within the timeout (negative: wait forever; zero:
    // just look). An auto-reset handle is cleared by a successful wait.
    bool WaitOne(std::chrono::milliseconds timeout = kInfinite);
    bool IsSet() const;
    ResetMode mode() const { return mode_; }

private:
    friend class ThreadPool;
    // For the thread pool: take the signal if there is one, without waiting.
    bool TryConsume();
    // Called (outside the handle's lock, from a copy) after every Set.
    std::uint64_t AddListener(std::function<void()> listener);
    void RemoveListener(std::uint64_t id);

    const ResetMode mode_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
    std::uint64_t lastListener_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

}  // namespace engine

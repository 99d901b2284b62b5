/*
 * Keeps an event's signal in set_, guarded by one mutex, with waiters asleep on a condition
 * variable until it turns true. Set raises the flag and wakes them; in auto mode whoever takes the
 * signal clears the flag under the same lock. Listeners give the thread pool a call after a Set,
 * and TryConsume lets it claim the signal without blocking.
 */
#include "engine/threads/WaitHandle.h"

#include <algorithm>

namespace engine {

WaitHandle::WaitHandle(ResetMode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void WaitHandle::Set() {
    std::vector<std::function<void()>> toCall;
    {
        // Notify under the lock: a released waiter may destroy the handle
        // as soon as it has the lock, so nothing of `this` is touched after.
        std::lock_guard lock(mutex_);
        set_ = true;
        toCall.reserve(listeners_.size());
        for (const auto& [id, listener] : listeners_) toCall.push_back(listener);
        if (mode_ == ResetMode::Auto)
            cv_.notify_one();
        else
            cv_.notify_all();
    }
    for (const auto& listener : toCall) listener();
}

void WaitHandle::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool WaitHandle::WaitOne(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return set_; };
    bool signalled;
    // A negative wait_for would time out at once, so waiting forever needs the untimed wait.
    if (timeout < std::chrono::milliseconds::zero()) {
        cv_.wait(lock, ready);
        signalled = true;
    } else {
        signalled = cv_.wait_for(lock, timeout, ready);
    }
    // Still under the lock, so two waiters can't both take one auto-reset signal.
    if (signalled && mode_ == ResetMode::Auto) set_ = false;
    return signalled;
}

bool WaitHandle::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool WaitHandle::TryConsume() {
    std::lock_guard lock(mutex_);
    if (!set_) return false;
    if (mode_ == ResetMode::Auto) set_ = false;
    return true;
}

std::uint64_t WaitHandle::AddListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and aren't reused, so an old id can't remove a newer listener.
    listeners_.emplace_back(++lastListener_, std::move(listener));
    return lastListener_;
}

void WaitHandle::RemoveListener(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace engine

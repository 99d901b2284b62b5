/*
 * Keeps jobs in a list guarded by a mutex and swaps the whole list out before running or dropping
 * it, so a job can call Post without deadlocking.
 */
#include "engine/threads/MainThreadQueue.h"

#include <exception>

#include "engine/log/Debug.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> job) {
    // Calling an empty std::function would throw later, in RunPending.
    if (!job) return;
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t MainThreadQueue::RunPending() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(jobs_);
    }
    for (auto& job : batch) {
        try {
            job();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    // Jobs that threw are counted too.
    return batch.size();
}

std::size_t MainThreadQueue::pendingCount() const {
    // Other threads may change the count as soon as this returns.
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void MainThreadQueue::Clear() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
    // Destroyed outside the lock: a job's captures may post again.
}

}  // namespace engine

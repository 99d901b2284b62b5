#pragma once
// Work handed to the main thread. Any thread may Post; the runtime calls
// RunPending once a frame on the main thread.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    // Empty functions are ignored.
    void Post(std::function<void()> job);

    // Runs, in posting order, the jobs queued before the call; jobs they post
    // wait for the next call. A job that throws is logged with
    // Debug::LogException and the rest still run. Returns how many ran.
    std::size_t RunPending();

    std::size_t pendingCount() const;
    void Clear();  // drops queued jobs without running them

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> jobs_;
};

}  // namespace engine

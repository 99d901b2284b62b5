#pragma once
// The rasteriser's worker threads: one process-wide pool, started on the
// first draw that wants it, joined at exit. Needs no Runtime, so raster
// code and its tests use it as they are.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::raster {

class WorkerPool {
public:
    static constexpr int kMaxThreads = 8;
    // A Run of more jobs than this runs them on the calling thread alone.
    static constexpr int kMaxJobs = 1024;

    // The process's pool; null once exit has begun (callers then draw on
    // their own thread).
    static WorkerPool* Shared();

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job(i) for every i in 0..count-1, each exactly once, on up to
    // `threads` threads counting the caller, and returns when all have run.
    // The first exception a job throws is rethrown here after the rest have
    // finished. A call made while another is running (from another thread,
    // or from inside a job) runs its jobs on the calling thread alone, so
    // nesting cannot deadlock.
    //
    // Job i goes first to thread (first + i) mod threads (the caller is
    // thread 0, the workers keep their numbers), so calls that number their
    // jobs by the data they touch keep that data in one core's cache from
    // call to call; threads that run out of their own jobs take the others'.
    template <class Job>
    void Run(int count, int threads, Job& job, int first = 0) {
        RunJobs(count, threads, first, &job, [](void* j, int i) { (*static_cast<Job*>(j))(i); });
    }

    // Worker threads started so far.
    int workerCount() const;

private:
    using JobFn = void (*)(void*, int);

    void RunJobs(int count, int threads, int first, void* context, JobFn fn);
    void StartWorkers(int n);
    void WorkerLoop(int index, std::uint32_t seen);
    // Runs what thread `self` can claim of the job published as `word`.
    void Drain(std::uint64_t word, int self);
    bool Claim(int job, std::uint64_t gen);
    void RunOne(int job);

    std::mutex runMutex_;  // one RunJobs at a time; also guards workers_
    std::vector<std::thread> workers_;
    std::atomic<int> started_{0};
    std::atomic<bool> stop_{false};

    // The current job as one word, generation << 20 | count << 8 |
    // (first mod threads) << 4 | threads, stored (release) after
    // context_, fn_ and remaining_ are set. Job i is taken by moving taken_[i] from an older
    // generation to this one, so a thread still holding an older word can
    // never take a job of a newer generation: every job of its own is
    // already taken, or that generation could not have ended. Nothing
    // takes a lock: draws come in quick runs, and a contended lock or a
    // futex wake per draw costs about as much as a small draw. Idle threads
    // poll briefly before they sleep on `wake_`.
    std::atomic<std::uint64_t> word_{0};
    std::array<std::atomic<std::uint64_t>, kMaxJobs> taken_{};
    std::atomic<std::uint32_t> wake_{0};  // low bits of the generation, for sleeping on
    std::atomic<int> remaining_{0};       // jobs not yet finished
    // Sleeping goes through a condition variable (std::atomic::wait can
    // miss a wake-up in this standard library); wakers take the mutex and
    // notify only when someone sleeps, so busy frames never touch it.
    void WakeSleepers(std::condition_variable& cv);
    std::mutex sleepMutex_;
    std::condition_variable workCv_;  // workers: a new generation or stop
    std::condition_variable doneCv_;  // the caller: remaining_ reached 0
    std::atomic<int> sleepers_{0};
    void* context_ = nullptr;
    JobFn fn_ = nullptr;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

}  // namespace engine::raster

#pragma once
// The rasteriser's worker threads: one process-wide pool, started on the
// first draw that wants it, joined at exit. Needs no Runtime, so raster
// code and its tests use it as they are.
//
// Idle workers sleep in the kernel. After a job they poll for a short,
// bounded while, so the draws of one frame, which come a few microseconds
// apart, find them awake; Rest() (the end of a frame's drawing) sends them
// to sleep at once, so nothing polls between frames.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::raster {

class WorkerPool {
public:
    static constexpr int kMaxThreads = 16;
    // A Run of more jobs than this runs them on the calling thread alone.
    static constexpr int kMaxJobs = 1024;

    // The process's pool; null once exit has begun (callers then draw on
    // their own thread).
    static WorkerPool* Shared();

    // Worker threads for a process that may run on `cpus` CPUs: one thread
    // per CPU with the calling thread taking a share of every run, so one
    // fewer than the CPUs (none on one CPU), and at most kMaxThreads - 1.
    static int WorkersForCpus(int cpus);
    // The CPUs this process may run on (its affinity mask), or the
    // hardware's threads where the mask cannot be read; at least 1.
    static int AllowedCpus();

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

    // The run of jobs is over for now (a frame's drawing ended): polling
    // workers go to sleep at once instead of waiting out their poll. The
    // next Run wakes them.
    void Rest();

    // Worker threads started so far.
    int workerCount() const;
    // Workers asleep in the kernel, waiting for a job.
    int sleepingWorkers() const;
    // True when every started worker is polling or working, so a Run needs
    // no wake-up call; false with no workers.
    bool workersAwake() const;
    // Times a worker came back from sleeping: a measure of wake-ups, which
    // happen only when a Run wakes sleepers (or at exit).
    std::uint64_t wakeups() const;

private:
    using JobFn = void (*)(void*, int);

    void RunJobs(int count, int threads, int first, void* context, JobFn fn);
    void StartWorkers(int n);
    void WorkerLoop(int index, std::uint32_t seen);
    // Waits until wake_ differs from `seen`: polls while jobs come in
    // quick runs, then sleeps.
    void AwaitWork(std::uint32_t seen);
    // The caller's wait for the jobs the workers still run.
    void AwaitDone();
    // Runs what thread `self` can claim of the job published as `word`.
    void Drain(std::uint64_t word, int self);
    bool Claim(int job, std::uint64_t gen);
    void RunOne(int job);

    std::mutex runMutex_;  // one RunJobs at a time; also guards workers_
    std::vector<std::thread> workers_;
    std::atomic<int> started_{0};
    std::atomic<bool> stop_{false};

    // The current job as one word, generation << 24 | count << 12 |
    // (first mod threads) << 6 | threads, stored (release) after
    // context_, fn_ and remaining_ are set. Job i is taken by moving taken_[i] from an older
    // generation to this one, so a thread still holding an older word can
    // never take a job of a newer generation: every job of its own is
    // already taken, or that generation could not have ended. Claiming
    // takes no lock: draws come in quick runs, and a contended lock per
    // draw costs about as much as a small draw.
    std::atomic<std::uint64_t> word_{0};
    std::array<std::atomic<std::uint64_t>, kMaxJobs> taken_{};
    // Low bits of the generation, which sleeping workers wait on (a futex
    // word on Linux).
    std::atomic<std::uint32_t> wake_{0};
    std::atomic<std::uint32_t> remaining_{0};  // jobs not yet finished; the caller sleeps on it
    std::atomic<bool> resting_{true};          // set by Rest, cleared by the next Run
    // Sleepers count themselves before they look at the word they sleep
    // on, and wakers look at these after changing it (both sequentially
    // consistent), so a wake-up is never lost and a busy run never makes
    // a system call.
    std::atomic<int> sleepers_{0};
    std::atomic<bool> callerSleeps_{false};
    std::atomic<std::uint64_t> wakeups_{0};
    void* context_ = nullptr;
    JobFn fn_ = nullptr;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

}  // namespace engine::raster

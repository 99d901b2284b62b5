#include "engine/render/raster/WorkerPool.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::raster {

namespace {

// Set when the shared pool is destroyed; a plain atomic so it can still be
// read by statics destroyed after it.
std::atomic<bool> g_poolGone{false};

// How long an idle thread keeps polling before it sleeps: long enough to
// bridge the gap between the draws of one frame, short enough that an idle
// program burns nothing.
constexpr auto kSpin = std::chrono::microseconds(200);

inline void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls `done` until it holds or kSpin has passed; true when it held.
template <class Pred>
bool SpinFor(Pred done) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
            Pause();
        }
        if (std::chrono::steady_clock::now() - start > kSpin) return done();
    }
}

// Set while a thread runs jobs, so a Run from inside one runs inline
// instead of waiting on the pool it is part of.
thread_local bool t_inJob = false;

struct InJob {
    bool was = t_inJob;
    InJob() { t_inJob = true; }
    ~InJob() { t_inJob = was; }
};

constexpr std::uint64_t GenOf(std::uint64_t w) { return w >> 20; }
constexpr int CountOf(std::uint64_t w) { return static_cast<int>((w >> 8) & 0xfff); }
constexpr int FirstOf(std::uint64_t w) { return static_cast<int>((w >> 4) & 0xf); }
constexpr int ThreadsOf(std::uint64_t w) { return static_cast<int>(w & 0xf); }

}  // namespace

WorkerPool* WorkerPool::Shared() {
    // The flag goes up before the pool's threads are joined.
    struct Holder {
        WorkerPool pool;
        ~Holder() { g_poolGone.store(true, std::memory_order_release); }
    };
    if (g_poolGone.load(std::memory_order_acquire)) return nullptr;
    static Holder holder;
    return &holder.pool;
}

WorkerPool::~WorkerPool() {
    stop_.store(true);
    wake_.fetch_add(1);
    {
        const std::lock_guard<std::mutex> lock(sleepMutex_);
    }
    workCv_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::WakeSleepers(std::condition_variable& cv) {
    // The state change was stored (sequentially consistent) before this
    // read: a thread counted as not sleeping yet checks its condition
    // after counting itself, and so sees the change.
    if (sleepers_.load() == 0) return;
    {
        const std::lock_guard<std::mutex> lock(sleepMutex_);
    }
    cv.notify_all();
}

int WorkerPool::workerCount() const { return started_.load(std::memory_order_acquire); }

void WorkerPool::StartWorkers(int n) {
    while (static_cast<int>(workers_.size()) < n) {
        const int index = static_cast<int>(workers_.size()) + 1;  // the caller is thread 0
        // The wake word as it is before this Run publishes its job, so the
        // new thread joins this Run however late it starts.
        workers_.emplace_back([this, index, seen = wake_.load()] { WorkerLoop(index, seen); });
        started_.store(static_cast<int>(workers_.size()), std::memory_order_release);
    }
}

void WorkerPool::RunJobs(int count, int threads, int first, void* context, JobFn fn) {
    if (count <= 0) return;
    const bool alone = t_inJob || threads <= 1 || count == 1 || count > kMaxJobs;
    std::unique_lock<std::mutex> run(runMutex_, std::defer_lock);
    if (alone || !run.try_lock()) {
        for (int i = 0; i < count; ++i) fn(context, i);
        return;
    }
    const InJob inJob;
    threads = std::min({threads, kMaxThreads, count});
    StartWorkers(threads - 1);

    const std::uint64_t gen = GenOf(word_.load(std::memory_order_relaxed)) + 1;
    context_ = context;
    fn_ = fn;
    error_ = nullptr;
    remaining_.store(count, std::memory_order_relaxed);
    const auto firstMod = static_cast<std::uint64_t>(((first % threads) + threads) % threads);
    const std::uint64_t word = gen << 20 | static_cast<std::uint64_t>(count) << 8 | firstMod << 4 |
                               static_cast<std::uint64_t>(threads);
    word_.store(word, std::memory_order_release);
    wake_.store(static_cast<std::uint32_t>(gen));
    WakeSleepers(workCv_);

    Drain(word, 0);
    if (!SpinFor([this] { return remaining_.load(std::memory_order_acquire) == 0; })) {
        std::unique_lock<std::mutex> lock(sleepMutex_);
        sleepers_.fetch_add(1);
        doneCv_.wait(lock, [this] { return remaining_.load() == 0; });
        sleepers_.fetch_sub(1);
    }
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(errorMutex_);
        error = std::move(error_);
        error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

bool WorkerPool::Claim(int job, std::uint64_t gen) {
    std::atomic<std::uint64_t>& slot = taken_[static_cast<std::size_t>(job)];
    std::uint64_t seen = slot.load(std::memory_order_relaxed);
    while (seen < gen)
        if (slot.compare_exchange_weak(seen, gen, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
    return false;
}

void WorkerPool::RunOne(int job) {
    // A job of this generation is taken and unfinished, so the generation
    // cannot end: its function and context are still current.
    try {
        fn_(context_, job);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(errorMutex_);
        if (!error_) error_ = std::current_exception();
    }
    if (remaining_.fetch_sub(1) == 1) WakeSleepers(doneCv_);
}

void WorkerPool::Drain(std::uint64_t word, int self) {
    const std::uint64_t gen = GenOf(word);
    const int count = CountOf(word), threads = ThreadsOf(word);
    // Own jobs first: those with (first + i) mod threads == self.
    int i = ((self - FirstOf(word)) % threads + threads) % threads;
    for (; i < count; i += threads)
        if (Claim(i, gen)) RunOne(i);
    // Then whatever the others have not started.
    for (i = 0; i < count; ++i) {
        if (GenOf(word_.load(std::memory_order_acquire)) != gen ||
            remaining_.load(std::memory_order_relaxed) == 0)
            return;
        if (Claim(i, gen)) RunOne(i);
    }
}

void WorkerPool::WorkerLoop(int index, std::uint32_t seen) {
    const InJob inJob;
    for (;;) {
        // After every read of the wake word, before waiting for it to
        // change: the destructor sets this flag and then bumps the word, so
        // either the flag is seen or the wait returns. (A thread may start
        // running only after the pool began to close.)
        if (stop_.load(std::memory_order_acquire)) return;
        if (!SpinFor([&] { return wake_.load(std::memory_order_acquire) != seen; })) {
            std::unique_lock<std::mutex> lock(sleepMutex_);
            sleepers_.fetch_add(1);
            workCv_.wait(lock, [&] { return wake_.load() != seen; });
            sleepers_.fetch_sub(1);
        }
        seen = wake_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        // Threads beyond the caller's limit sit this one out.
        if (index < ThreadsOf(word)) Drain(word, index);
    }
}

}  // namespace engine::raster

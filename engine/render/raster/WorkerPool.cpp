#include "engine/render/raster/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <condition_variable>
#endif

namespace engine::raster {

namespace {

// Set when the shared pool is destroyed; a plain atomic so it can still be
// read by statics destroyed after it.
std::atomic<bool> g_poolGone{false};

// How long an idle thread polls before it sleeps: the draws of one frame
// come a few microseconds apart and a wake-up from sleep takes tens of
// microseconds, so a short poll keeps the workers on hand through a run of
// draws; past it, or after Rest, they sleep and cost nothing.
constexpr auto kPoll = std::chrono::microseconds(30);

inline void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls `done` until it holds (true), or kPoll has passed or `quit` holds
// (false unless `done` holds by then).
template <class Done, class Quit>
bool Poll(Done done, Quit quit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
            Pause();
        }
        if (quit() || std::chrono::steady_clock::now() - start > kPoll) return done();
    }
}

// Sleeping on a 32-bit word: returns once the word may differ from
// `expected` (or spuriously; callers check again). std::atomic::wait is not
// used: it can miss a wake-up in this standard library.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);
#if defined(__linux__)
std::uint32_t* Address(std::atomic<std::uint32_t>& word) { return reinterpret_cast<std::uint32_t*>(&word); }

void SleepOn(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void WakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
#else
std::mutex g_sleepMutex;
std::condition_variable g_sleepCv;

void SleepOn(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    std::unique_lock<std::mutex> lock(g_sleepMutex);
    if (word.load() == expected) g_sleepCv.wait(lock);
}
void WakeAll(std::atomic<std::uint32_t>&) {
    { const std::lock_guard<std::mutex> lock(g_sleepMutex); }
    g_sleepCv.notify_all();
}
#endif

// Set while a thread runs jobs, so a Run from inside one runs inline
// instead of waiting on the pool it is part of.
thread_local bool t_inJob = false;

struct InJob {
    bool was = t_inJob;
    InJob() { t_inJob = true; }
    ~InJob() { t_inJob = was; }
};

constexpr std::uint64_t GenOf(std::uint64_t w) { return w >> 24; }
constexpr int CountOf(std::uint64_t w) { return static_cast<int>((w >> 12) & 0xfff); }
constexpr int FirstOf(std::uint64_t w) { return static_cast<int>((w >> 6) & 0x3f); }
constexpr int ThreadsOf(std::uint64_t w) { return static_cast<int>(w & 0x3f); }
static_assert(WorkerPool::kMaxJobs <= 0xfff && WorkerPool::kMaxThreads <= 0x3f);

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

int WorkerPool::WorkersForCpus(int cpus) { return std::clamp(cpus, 1, kMaxThreads) - 1; }

int WorkerPool::AllowedCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkerPool::~WorkerPool() {
    stop_.store(true);
    wake_.fetch_add(1);
    WakeAll(wake_);
    for (std::thread& t : workers_) t.join();
}

int WorkerPool::workerCount() const { return started_.load(std::memory_order_acquire); }
int WorkerPool::sleepingWorkers() const { return sleepers_.load(); }
bool WorkerPool::workersAwake() const {
    return started_.load(std::memory_order_relaxed) > 0 && sleepers_.load(std::memory_order_relaxed) == 0;
}
std::uint64_t WorkerPool::wakeups() const { return wakeups_.load(); }

void WorkerPool::Rest() { resting_.store(true, std::memory_order_relaxed); }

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
    remaining_.store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    resting_.store(false, std::memory_order_relaxed);
    const auto firstMod = static_cast<std::uint64_t>(((first % threads) + threads) % threads);
    const std::uint64_t word = gen << 24 | static_cast<std::uint64_t>(count) << 12 | firstMod << 6 |
                               static_cast<std::uint64_t>(threads);
    word_.store(word, std::memory_order_release);
    wake_.store(static_cast<std::uint32_t>(gen));
    if (sleepers_.load() > 0) WakeAll(wake_);

    Drain(word, 0);
    AwaitDone();
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(errorMutex_);
        error = std::move(error_);
        error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

void WorkerPool::AwaitDone() {
    auto done = [this] { return remaining_.load(std::memory_order_acquire) == 0; };
    if (Poll(done, [] { return false; })) return;
    callerSleeps_.store(true);
    for (std::uint32_t left; (left = remaining_.load()) != 0;) SleepOn(remaining_, left);
    callerSleeps_.store(false, std::memory_order_relaxed);
}

void WorkerPool::AwaitWork(std::uint32_t seen) {
    auto arrived = [&] { return wake_.load(std::memory_order_acquire) != seen; };
    auto resting = [this] { return resting_.load(std::memory_order_relaxed); };
    if (!resting() && Poll(arrived, resting)) return;
    sleepers_.fetch_add(1);
    bool slept = false;
    while (wake_.load() == seen) {
        SleepOn(wake_, seen);
        slept = true;
    }
    sleepers_.fetch_sub(1);
    if (slept) wakeups_.fetch_add(1, std::memory_order_relaxed);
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
    // The caller counts itself as sleeping before it reads remaining_, so
    // either it sees 0 or this sees it sleeping.
    if (remaining_.fetch_sub(1) == 1 && callerSleeps_.load()) WakeAll(remaining_);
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
        AwaitWork(seen);
        seen = wake_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        // Threads beyond the caller's limit sit this one out.
        if (index < ThreadsOf(word)) Drain(word, index);
    }
}

}  // namespace engine::raster

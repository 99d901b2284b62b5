// Draws split into bands over worker threads must give exactly the bytes of
// one thread, and only programs that allow it may be split.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/render/raster/WorkerPool.h"
#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

// Restores the default thread count when a test ends, failed or not.
struct ThreadCountScope {
    explicit ThreadCountScope(int n) { SetThreadCount(n); }
    ~ThreadCountScope() { SetThreadCount(0); }
};

// Big triangles, many reaching past the target, corners often on pixel
// centres, w varying, colours beyond 0..1.
std::vector<Vertex> RandomTriangles(std::mt19937& rng, const Target& t, int count) {
    std::vector<Vertex> v(static_cast<std::size_t>(count) * 3);
    for (Vertex& p : v) {
        const float w = rng() % 2 ? 1.0f : Uniform(rng, 0.4f, 3.0f);
        float x = Uniform(rng, -1.3f, 1.3f);
        float y = Uniform(rng, -1.3f, 1.3f);
        if (rng() % 3 == 0) {
            x = static_cast<float>(rng() % static_cast<unsigned>(t.width() + 1)) * 2.0f / t.width() - 1.0f;
            y = static_cast<float>(rng() % static_cast<unsigned>(t.height() + 1)) * 2.0f / t.height() - 1.0f;
        }
        p.position = {x * w, y * w, Uniform(rng, -0.9f, 0.9f) * w, w};
        p.uv = {Uniform(rng, -1.0f, 2.0f), Uniform(rng, -1.0f, 2.0f)};
        p.color = {Uniform(rng, -0.1f, 1.2f), Uniform(rng, 0.0f, 1.0f), Uniform(rng, 0.0f, 1.0f),
                   Uniform(rng, -0.1f, 1.1f)};
    }
    return v;
}

std::vector<std::uint32_t> Sequence(std::size_t n) {
    std::vector<std::uint32_t> idx(n);
    for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint32_t>(i);
    return idx;
}

void Randomise(std::mt19937& rng, Target& t) {
    RandomColors(rng, t);
    for (float& d : t.depth()) d = Uniform(rng, 0.0f, 1.0f);
    for (std::uint8_t& s : t.stencil()) s = static_cast<std::uint8_t>(rng() % 4);
}

// A pure program other than TextureColorProgram, so the general (virtual
// Shade) path is split too; it discards some fragments and reads every
// fragment field.
class PatternProgram final : public FragmentProgram {
public:
    bool Shade(const Fragment& in, Color& out) const override {
        if ((in.x() * 7 + in.y() * 3) % 11 == 0) return false;
        out = {in.uv.x, in.uv.y * in.depth, in.color.b, in.frontFacing ? in.color.a : 0.5f};
        return true;
    }
    bool threadSafe() const override { return true; }
};

bool SamePlanes(const Target& a, const Target& b) {
    return std::equal(a.colors().begin(), a.colors().end(), b.colors().begin()) &&
           std::equal(a.depth().begin(), a.depth().end(), b.depth().begin()) &&
           std::equal(a.stencil().begin(), a.stencil().end(), b.stencil().begin());
}

TEST(RasterParallel, RandomScenesMatchOneThreadByteForByte) {
    struct Case {
        const char* name;
        BlendState blend;
        bool depth;
        bool stencil;
        int program;  // 0..2 TextureColorProgram in each ColorOrder, 3 PatternProgram
        FilterMode filter;
    };
    const Case cases[] = {
        {"alpha, vertex then tint", BlendState::Alpha(), false, false, 0, FilterMode::Bilinear},
        {"alpha, tint then vertex", BlendState::Alpha(), false, false, 1, FilterMode::Bilinear},
        {"opaque, tint only, depth", BlendState{}, true, false, 2, FilterMode::Point},
        {"additive, depth and stencil", BlendState::Additive(), true, true, 0, FilterMode::Bilinear},
        {"general blend, general program", BlendState::Factors(BlendFactor::DstColor, BlendFactor::SrcAlphaSaturate),
         true, true, 3, FilterMode::Bilinear},
    };
    const ColorOrder orders[] = {ColorOrder::VertexThenTint, ColorOrder::TintThenVertex, ColorOrder::TintOnly};
    // 5x3 texels: not a power of two, so wrapping takes the modulo path.
    std::mt19937 rng(777);
    std::vector<std::uint8_t> texels(5 * 3 * 4);
    for (std::uint8_t& b : texels) b = static_cast<std::uint8_t>(rng());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureColorProgram textured;
        textured.texture.data = texels.data();
        textured.texture.width = 5;
        textured.texture.height = 3;
        textured.texture.filter = c.filter;
        textured.textureST = {1.25f, 0.8f, 0.1f, -0.2f};
        textured.tint = {0.9f, 1.1f, 0.7f, 0.85f};
        if (c.program < 3) textured.order = orders[c.program];
        const PatternProgram pattern;
        const FragmentProgram& program = c.program < 3 ? static_cast<const FragmentProgram&>(textured) : pattern;

        DrawState s;
        s.blend = c.blend;
        s.depthTest = c.depth ? CompareFunc::LEqual : CompareFunc::Always;
        s.depthWrite = c.depth;
        s.stencil.enabled = c.stencil;
        s.stencil.ref = 2;
        s.stencil.compare = CompareFunc::GEqual;
        s.stencil.pass = StencilOp::IncrSat;
        s.stencil.fail = StencilOp::Invert;
        s.stencil.zFail = StencilOp::Replace;
        for (int scene = 0; scene < 4; ++scene) {
            SCOPED_TRACE(scene);
            // Odd sizes, so bands split rows unevenly.
            Target one(211, 157, true, true);
            Randomise(rng, one);
            const std::vector<Vertex> v = RandomTriangles(rng, one, 40);
            const std::vector<std::uint32_t> idx = Sequence(v.size());
            std::vector<Target> many;
            for (int threads : {1, 2, 3, 8, WorkerPool::kMaxThreads}) {
                Target t = one;
                const ThreadCountScope scope(threads);
                DrawTriangles(t, s, v, idx, program);
                many.push_back(std::move(t));
            }
            for (std::size_t i = 1; i < many.size(); ++i) EXPECT_TRUE(SamePlanes(many[0], many[i])) << "run " << i;
            // The scene drew something: the comparison is not between two untouched targets.
            EXPECT_FALSE(SamePlanes(one, many[0]));
        }
    }
}

// Shades red and notes which threads shaded. The first fragment waits
// (bounded) for a second thread to show up, so a split draw is seen as
// split even when the workers are slow to wake.
class ThreadRecorder final : public FragmentProgram {
public:
    // `waitForHelper`: the first pixel waits (up to 10 s, for loaded
    // machines) until a second thread shades, so a split draw shows as one
    // even when the caller could have finished alone.
    explicit ThreadRecorder(bool safe, const Target* reads = nullptr, bool waitForHelper = false)
        : safe_(safe), reads_(reads), waits_(waitForHelper ? 1 : 0) {}

    bool Shade(const Fragment&, Color& out) const override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ids_.insert(std::this_thread::get_id());
            count_ = ids_.size();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waits_ > 0 && count_.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (waits_ > 0) --waits_;
        out = Color::red();
        return true;
    }
    bool threadSafe() const override { return safe_; }
    bool ReadsTarget(const Target& target) const override { return &target == reads_; }

    std::size_t threads() const { return count_.load(); }

private:
    bool safe_;
    const Target* reads_;
    mutable std::mutex mutex_;
    mutable std::set<std::thread::id> ids_;
    mutable std::atomic<std::size_t> count_{0};
    mutable std::atomic<int> waits_;
};

TEST(RasterParallel, OnlySafeLargeDrawsAreSplit) {
    const ThreadCountScope scope(4);
    struct Case {
        const char* name;
        bool safe;
        bool readsTarget;
        int size;  // square in pixels
        bool split;
    };
    const Case cases[] = {
        {"large, thread-safe", true, false, 200, true},
        {"small, thread-safe", true, false, 16, false},
        {"large, not thread-safe", false, false, 200, false},
        {"large, samples its own target", true, true, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t(256, 256);
        ThreadRecorder program(c.safe, c.readsTarget ? &t : nullptr, c.split);
        DrawRect(t, DrawState{}, program, 10, 10, 10.0f + c.size, 10.0f + c.size);
        EXPECT_EQ(program.threads() > 1, c.split) << program.threads() << " threads";
        EXPECT_EQ(CountIf(t, Color32(255, 0, 0, 255)), c.size * c.size);
    }
    // One thread asked for: never split.
    SetThreadCount(1);
    Target t(256, 256);
    ThreadRecorder program(true);
    DrawRect(t, DrawState{}, program, 0, 0, 256, 256);
    EXPECT_EQ(program.threads(), 1u);
}

TEST(RasterParallel, ProgramThatThrowsOnAWorkerFailsTheDraw) {
    const ThreadCountScope scope(4);
    class Throwing final : public FragmentProgram {
    public:
        bool Shade(const Fragment& in, Color& out) const override {
            if (in.y() == 150) throw std::runtime_error("bad row");
            out = Color::green();
            return true;
        }
        bool threadSafe() const override { return true; }
    };
    Target t(256, 256);
    EXPECT_THROW(DrawFull(t, DrawState{}, Throwing()), std::runtime_error);
    // The pool is still usable.
    DrawFull(t, DrawState{}, Solid(Color::blue()));
    EXPECT_EQ(CountIf(t, Color32(0, 0, 255, 255)), 256 * 256);
}

TEST(RasterParallel, ClearOfALargeTargetFillsEveryPlaneToTheEnd) {
    const ThreadCountScope scope(4);
    // Big enough to be split, and not a multiple of the band count.
    Target t(611, 503, true, true);
    std::mt19937 rng(5);
    Randomise(rng, t);
    const Color32 c(10, 20, 30, 40);
    t.Clear(ClearFlags::All, c, 0.25f, 7);
    EXPECT_EQ(CountIf(t, c), 611 * 503);
    EXPECT_TRUE(std::all_of(t.depth().begin(), t.depth().end(), [](float d) { return d == 0.25f; }));
    EXPECT_TRUE(std::all_of(t.stencil().begin(), t.stencil().end(), [](std::uint8_t s) { return s == 7; }));
}

TEST(RasterParallel, ThreadCountIsClamped) {
    const ThreadCountScope scope(0);
    const int fallback = ThreadCount();
    EXPECT_GE(fallback, 1);
    EXPECT_LE(fallback, WorkerPool::kMaxThreads);
    SetThreadCount(100);
    EXPECT_EQ(ThreadCount(), WorkerPool::kMaxThreads);
    SetThreadCount(3);
    EXPECT_EQ(ThreadCount(), 3);
    SetThreadCount(-2);
    EXPECT_EQ(ThreadCount(), fallback);
}

TEST(RasterParallel, PoolRunsEveryJobOnceAndNestedRunsInline) {
    WorkerPool* pool = WorkerPool::Shared();
    ASSERT_NE(pool, nullptr);
    std::vector<std::atomic<int>> runs(50);
    std::atomic<int> nested{0};
    auto job = [&](int i) {
        runs[static_cast<std::size_t>(i)].fetch_add(1);
        // A draw's band drawing again must not wait on the pool it is in.
        auto inner = [&](int) { nested.fetch_add(1); };
        pool->Run(3, 4, inner);
    };
    for (int round = 0; round < 20; ++round) pool->Run(50, 4, job);
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 20);
    EXPECT_EQ(nested.load(), 20 * 50 * 3);
    EXPECT_LE(pool->workerCount(), WorkerPool::kMaxThreads - 1);
}

TEST(RasterParallel, WorkersFollowTheCpusTheProcessMayUse) {
    // The caller draws a share, so one worker fewer than CPUs, none on one.
    struct Case {
        int cpus;
        int workers;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {15, 14}, {WorkerPool::kMaxThreads, WorkerPool::kMaxThreads - 1},
                          {200, WorkerPool::kMaxThreads - 1}};
    for (const Case& c : cases) EXPECT_EQ(WorkerPool::WorkersForCpus(c.cpus), c.workers) << c.cpus << " CPUs";
    EXPECT_GE(WorkerPool::AllowedCpus(), 1);
#if defined(__linux__)
    // The count is the affinity mask's, not the machine's: pinned to one
    // CPU (as `taskset -c N` does), the process has one.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(WorkerPool::AllowedCpus(), CPU_COUNT(&all));
    int firstCpu = 0;
    while (!CPU_ISSET(firstCpu, &all)) ++firstCpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(firstCpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = WorkerPool::AllowedCpus();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(WorkerPool::WorkersForCpus(pinned), 0);
#endif
}

// Waits (up to 10 s, for loaded machines) until `done` holds.
template <class Pred>
bool Eventually(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(RasterParallel, IdleWorkersSleepAndOnlyLargeDrawsWakeThem) {
    const ThreadCountScope scope(4);
    WorkerPool* pool = WorkerPool::Shared();
    ASSERT_NE(pool, nullptr);
    const TextureColorProgram white;  // thread-safe: large draws are split
    auto allAsleep = [pool] { return pool->workerCount() > 0 && pool->sleepingWorkers() == pool->workerCount(); };
    Target t(256, 256);

    // After a draw the workers poll only for a bounded while, then sleep
    // even when nobody tells them the frame is over.
    DrawFull(t, DrawState{}, white);
    ASSERT_GE(pool->workerCount(), 3);
    ASSERT_TRUE(Eventually(allAsleep)) << pool->sleepingWorkers() << " of " << pool->workerCount() << " asleep";

    // Asleep, they stay asleep while there is nothing to do, and through
    // work that does not need them: a draw below the wake-up size and runs
    // that allow no helper.
    const std::uint64_t wakes = pool->wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DrawRect(t, DrawState{}, white, 0, 0, 40, 40);  // 1,600 pixels
    int ran = 0;
    auto job = [&ran](int) { ++ran; };
    pool->Run(1, 4, job);
    pool->Run(5, 1, job);
    EXPECT_EQ(ran, 6);
    EXPECT_EQ(pool->wakeups(), wakes);
    EXPECT_TRUE(allAsleep());
    EXPECT_FALSE(pool->workersAwake());

    // A large draw wakes them; Rest, as the end of a frame calls it, sends
    // them back to sleep, and the pool draws again as before.
    t.Clear(ClearFlags::All);
    DrawFull(t, DrawState{}, white);
    EXPECT_TRUE(Eventually([&] { return pool->wakeups() > wakes; }));
    pool->Rest();
    EXPECT_TRUE(Eventually(allAsleep));
    EXPECT_EQ(CountIf(t, Color32(255, 255, 255, 255)), 256 * 256);
}

TEST(RasterParallel, ColorOrdersMatchTheirShadeOnTheFastPath) {
    std::mt19937 rng(31);
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    for (std::uint8_t& b : texels) b = static_cast<std::uint8_t>(rng());
    for (ColorOrder order : {ColorOrder::VertexThenTint, ColorOrder::TintThenVertex, ColorOrder::TintOnly}) {
        SCOPED_TRACE(static_cast<int>(order));
        TextureColorProgram program;
        program.texture.data = texels.data();
        program.texture.width = program.texture.height = 4;
        program.tint = {0.3f, 0.7f, 1.1f, 0.9f};
        program.order = order;
        const FunctionProgram general([&program](const Fragment& f, Color& out) { return program.Shade(f, out); });
        Target fast(61, 47);
        Randomise(rng, fast);
        Target reference = fast;
        DrawState s;
        s.blend = BlendState::Alpha();
        const std::vector<Vertex> v = RandomTriangles(rng, fast, 16);
        const std::vector<std::uint32_t> idx = Sequence(v.size());
        DrawTriangles(fast, s, v, idx, program);
        DrawTriangles(reference, s, v, idx, general);
        EXPECT_TRUE(SamePlanes(fast, reference));
    }
    // The orders are not interchangeable: products round differently.
    const Color texel{0.1f, 0.7f, 0.3f, 0.9f}, tint{0.37f, 0.61f, 0.93f, 0.77f}, vertex{0.59f, 0.23f, 0.41f, 0.83f};
    const Color a = texel * vertex * tint, b = texel * tint * vertex;
    EXPECT_TRUE(a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a);
}

}  // namespace

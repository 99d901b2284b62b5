// Frame dispatch, routine stepping and transform benchmarks of engine/core.
#include <benchmark/benchmark.h>

#include <coroutine>
#include <memory>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"

using namespace engine;

namespace {

class Ticking : public Behaviour {
public:
    int ticks = 0;
    void Update() override { ++ticks; }
};

class Idle : public Behaviour {};

// 10,000 behaviours with Update and 10,000 without; one iteration is one
// frame. The idle ones must add nothing: compare with BM_FrameUpdateOnly
// (same ticking objects) and BM_FrameIdleOnly.
void BM_FrameMixed(benchmark::State& state) {
    TestRuntime rt;
    for (int i = 0; i < 10000; ++i) GameObject::Create("t")->AddComponent<Ticking>();
    for (int i = 0; i < 10000; ++i) GameObject::Create("i")->AddComponent<Idle>();
    rt.StepFrame();
    for (auto _ : state) rt.StepFrame();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameMixed)->Unit(benchmark::kMicrosecond);

void BM_FrameUpdateOnly(benchmark::State& state) {
    TestRuntime rt;
    for (int i = 0; i < 10000; ++i) GameObject::Create("t")->AddComponent<Ticking>();
    rt.StepFrame();
    for (auto _ : state) rt.StepFrame();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameUpdateOnly)->Unit(benchmark::kMicrosecond);

void BM_FrameIdleOnly(benchmark::State& state) {
    TestRuntime rt;
    for (int i = 0; i < 10000; ++i) GameObject::Create("i")->AddComponent<Idle>();
    rt.StepFrame();
    for (auto _ : state) rt.StepFrame();
}
BENCHMARK(BM_FrameIdleOnly)->Unit(benchmark::kMicrosecond);

Routine Forever() {
    for (;;) co_yield nullptr;
}

// 10,000 routines each yielding one frame; one iteration is one frame.
void BM_RoutineStep(benchmark::State& state) {
    TestRuntime rt;
    auto* host = GameObject::Create("host")->AddComponent<Idle>();
    for (int i = 0; i < 10000; ++i) host->StartCoroutine(Forever());
    rt.StepFrame();
    for (auto _ : state) rt.StepFrame();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RoutineStep)->Unit(benchmark::kMicrosecond);

// The floor for BM_RoutineStep: a bare C++20 coroutine that suspends forever,
// 10,000 handles resumed in a loop. One iteration is one pass over them.
struct BareTask {
    struct promise_type {
        BareTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(std::nullptr_t) noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> h;
};

BareTask BareForever() {
    for (;;) co_yield nullptr;
}

// One pass, kept out of line so that callgrind counts it per call.
[[gnu::noinline]] void ResumeAll(const std::vector<std::coroutine_handle<BareTask::promise_type>>& handles) {
    for (auto h : handles) h.resume();
}

void BM_RawResumeLoop(benchmark::State& state) {
    std::vector<std::coroutine_handle<BareTask::promise_type>> handles;
    for (int i = 0; i < 10000; ++i) handles.push_back(BareForever().h);
    ResumeAll(handles);
    for (auto _ : state) ResumeAll(handles);
    for (auto h : handles) h.destroy();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RawResumeLoop)->Unit(benchmark::kMicrosecond);

// The floor for BM_FrameUpdateOnly: 10,000 separately allocated objects
// called through base pointers. One iteration is one pass over them.
struct TickBase {
    virtual ~TickBase() = default;
    virtual void Update() = 0;
};
struct TickImpl final : TickBase {
    int ticks = 0;
    void Update() override { ++ticks; }
};

// The compiler sees every subclass here and would turn the call into a
// direct one; the runtime's Update pass cannot, so neither may the floor.
[[gnu::noinline, gnu::optimize("no-devirtualize", "no-devirtualize-speculatively")]] void CallAll(
    const std::vector<TickBase*>& objects) {
    for (TickBase* o : objects) o->Update();
}

void BM_RawVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<TickBase>> owned;
    std::vector<TickBase*> objects;
    for (int i = 0; i < 10000; ++i) {
        owned.push_back(std::make_unique<TickImpl>());
        objects.push_back(owned.back().get());
    }
    for (auto _ : state) {
        CallAll(objects);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RawVirtualLoop)->Unit(benchmark::kMicrosecond);

// World position of a node 20 levels deep after its root moved.
void BM_DeepWorldPosition(benchmark::State& state) {
    TestRuntime rt;
    Transform* root = GameObject::Create("root")->transform();
    Transform* t = root;
    for (int i = 0; i < 20; ++i) {
        Transform* c = GameObject::Create("n")->transform();
        c->SetParent(t, false);
        c->set_localPosition({1, 0, 0});
        c->set_localRotation(Quaternion::Euler(0, 10, 0));
        t = c;
    }
    float x = 0;
    for (auto _ : state) {
        root->set_position({x += 0.001f, 0, 0});
        benchmark::DoNotOptimize(t->position());
    }
}
BENCHMARK(BM_DeepWorldPosition);

}  // namespace

// Frame dispatch, routine stepping and transform benchmarks of engine/core.
#include <benchmark/benchmark.h>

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

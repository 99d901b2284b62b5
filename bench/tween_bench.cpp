// The tween step: 2,000 running position tweens, against a plain loop that
// does the same arithmetic and writes into the same transforms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenModule.h"

using namespace engine;

namespace {

constexpr int kTweens = 2000;
constexpr double kDelta = 1.0 / 60.0;

std::vector<Transform*> MakeTransforms() {
    std::vector<Transform*> out;
    for (int i = 0; i < kTweens; ++i) {
        Transform* t = GameObject::Create("t")->transform();
        t->set_position({static_cast<float>(i), 0, 0});
        out.push_back(t);
    }
    return out;
}

// One iteration is one frame's tween step: every tween moves its transform
// (default ease, endless back and forth, so all stay running).
void BM_TweenStep(benchmark::State& state) {
    TestRuntime rt;
    const auto transforms = MakeTransforms();
    for (Transform* t : transforms)
        Tween::Move(t, t->position() + Vector3(0, 5, 0), 1).SetLoops(-1, LoopType::Yoyo);
    TweenModule& module = rt.runtime().module<TweenModule>();
    module.Step(kDelta, kDelta);
    for (auto _ : state) module.Step(kDelta, kDelta);
    benchmark::DoNotOptimize(transforms.back()->position());
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TweenStep)->Unit(benchmark::kMicrosecond);

// The anchor: the same ease and lerp for each transform, written straight
// into its position, with the back-and-forth of the loop.
void BM_RawLerpLoop(benchmark::State& state) {
    TestRuntime rt;
    const auto transforms = MakeTransforms();
    std::vector<Vector3> from, to;
    for (Transform* t : transforms) {
        from.push_back(t->position());
        to.push_back(t->position() + Vector3(0, 5, 0));
    }
    double time = 0;
    for (auto _ : state) {
        time += kDelta;
        const double loop = std::floor(time);
        double f = time - loop;
        if (static_cast<long long>(loop) % 2 == 1) f = 1.0 - f;
        const float eased = Evaluate(Ease::OutQuad, static_cast<float>(f));
        for (int i = 0; i < kTweens; ++i)
            transforms[static_cast<std::size_t>(i)]->set_position(
                Vector3::LerpUnclamped(from[static_cast<std::size_t>(i)], to[static_cast<std::size_t>(i)], eased));
    }
    benchmark::DoNotOptimize(transforms.back()->position());
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_RawLerpLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// The per-frame math helpers of KQUtils against the standard library they
// stand in for: the table sine by whole degrees against std::sin of the
// same degrees, and the one-step square root against std::sqrt. One
// iteration works through 4096 values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "native/KQUtils.h"

namespace {

constexpr int kCount = 4096;

std::vector<float> Angles() {
    std::vector<float> v(kCount);
    for (int i = 0; i < kCount; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i % 1440) * 0.73f - 500.0f;
    return v;
}

std::vector<float> Squares() {
    std::vector<float> v(kCount);
    for (int i = 0; i < kCount; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i) * 1.37f + 0.5f;
    return v;
}

void BM_HighPerformanceSin(benchmark::State& state) {
    const std::vector<float> angles = Angles();
    for (auto _ : state) {
        float sum = 0;
        for (float a : angles) sum += KQUtils::HighPerformanceSin(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HighPerformanceSin);

// Anchor: the library sine of the same whole degrees.
void BM_StdSinDegrees(benchmark::State& state) {
    const std::vector<float> angles = Angles();
    for (auto _ : state) {
        float sum = 0;
        for (float a : angles) sum += std::sin(std::trunc(a) * 0.017453292519943295f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdSinDegrees);

void BM_KQSqrt(benchmark::State& state) {
    const std::vector<float> values = Squares();
    for (auto _ : state) {
        float sum = 0;
        for (float v : values) sum += KQUtils::Sqrt(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_KQSqrt);

// Anchor: the library square root.
void BM_StdSqrt(benchmark::State& state) {
    const std::vector<float> values = Squares();
    for (auto _ : state) {
        float sum = 0;
        for (float v : values) sum += std::sqrt(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdSqrt);

}  // namespace

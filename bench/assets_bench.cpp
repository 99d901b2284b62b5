// Asset bundle benchmarks: open a bundle of 1,000 small assets and load them.
#include <benchmark/benchmark.h>

#include "engine/assets/AssetBundle.h"
#include "engine/host/TestRuntime.h"
#include "tests/support/PackFixture.h"

using namespace engine;

namespace {

void BM_BundleOpenAndLoad1000(benchmark::State& state) {
    TestRuntime rt;
    PackFixture pack("bench", 1);
    for (int i = 0; i < 1000; ++i)
        pack.File("Assets/Game/Bench/Text/t" + std::to_string(i) + ".txt", "small asset number " + std::to_string(i));
    pack.Bundle("bench/text_ab", {"Assets/Game/Bench/Text/*"});
    auto result = pack.Build(rt.root() / "out");
    const auto* packed = result.Find("bench/text_ab");
    for (auto _ : state) {
        AssetBundle* b = AssetBundle::LoadFromFile(packed->file.string(), packed->crc);
        auto all = b->LoadAllAssets();
        benchmark::DoNotOptimize(all.data());
        b->Unload(true);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BundleOpenAndLoad1000)->Unit(benchmark::kMillisecond);

}  // namespace

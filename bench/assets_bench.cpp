// Asset bundle benchmarks: open a bundle of 1,000 small assets and load
// them; pack a `compress` bundle of 200 text assets and report the sizes of
// what gets downloaded.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "engine/assets/AssetBundle.h"
#include "engine/host/TestRuntime.h"
#include "resources/CryptUtils.h"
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

// A script-like text of 1..4 KiB: a few hundred words from one vocabulary,
// as a pack's scripts and texts share their names and keywords.
std::string TextAsset(int n) {
    static const char* kWords[] = {"local",  "function", "self",    "end",    "return", "if",     "then",
                                   "else",   "for",      "in",      "pairs",  "nil",    "true",   "false",
                                   "update", "position", "sprite",  "colour", "brush",  "canvas", "tween",
                                   "scene",  "button",   "onClick", "score",  "level",  "=",      "0.5"};
    std::mt19937 rng(static_cast<unsigned>(n));
    std::string out = "-- asset " + std::to_string(n) + "\n";
    const std::size_t size = 1024 + rng() % 3072;
    while (out.size() < size) {
        out += kWords[rng() % std::size(kWords)];
        out += rng() % 9 == 0 ? "\n" : " ";
    }
    return out;
}

void AddTexts(PackFixture& pack, bool compress) {
    for (int i = 0; i < 200; ++i) pack.File("Assets/Game/Bench/Text/t" + std::to_string(i) + ".txt", TextAsset(i));
    pack.Bundle("bench/text_ab", {"Assets/Game/Bench/Text/*"}).Compressed(compress);
}

// One iteration packs the bundle for the server (stored entries and the
// LZMA copy). The counters are sizes in KiB: the bundle and its ".7z" copy,
// and beside them the same bundle with deflated entries and LZMA over that.
void BM_PackCompressBundle200Texts(benchmark::State& state) {
    TestRuntime rt;
    PackFixture deflated("bench", 1);
    AddTexts(deflated, false);
    const auto plain = deflated.Build(rt.root() / "deflated");
    const std::filesystem::path overDeflate = rt.root() / "over-deflate.7z";
    VESKO::CryptUtils::CompressFileLZMA(plain.Find("bench/text_ab")->file.string(), overDeflate.string());

    PackFixture pack("bench", 1);
    AddTexts(pack, true);
    velor::pack::PackResult result;
    for (auto _ : state) result = pack.BuildServer(rt.root() / "server");
    const auto* packed = result.Find("bench/text_ab");
    const double KiB = 1024;
    state.counters["bundle_KiB"] = static_cast<double>(packed->size) / KiB;
    state.counters["download_KiB"] = static_cast<double>(packed->compressSize) / KiB;
    state.counters["deflated_bundle_KiB"] = static_cast<double>(plain.Find("bench/text_ab")->size) / KiB;
    state.counters["lzma_over_deflated_KiB"] = static_cast<double>(std::filesystem::file_size(overDeflate)) / KiB;
}
BENCHMARK(BM_PackCompressBundle200Texts)->Unit(benchmark::kMillisecond);

}  // namespace

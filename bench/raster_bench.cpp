// Rasteriser fill rate: alpha-blended, bilinear-textured quads over a
// 1024x1024 target, one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/render/raster/FragmentProgram.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/raster/Target.h"

using namespace engine;
using namespace engine::raster;

namespace {

void BM_AlphaBlendedTexturedQuadFill(benchmark::State& state) {
    constexpr int kSize = 1024;
    constexpr int kTex = 256;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kTex) * kTex * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 7));
    TextureView view;
    view.data = texels.data();
    view.width = view.height = kTex;
    view.filter = FilterMode::Bilinear;
    TextureColorProgram program(view);

    Target target(kSize, kSize);
    DrawState s;
    s.blend = BlendState::Alpha();
    std::vector<Vertex> v(4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].position = {corners[i][0], corners[i][1], 0.0f, 1.0f};
        v[i].uv = {(corners[i][0] + 1) * 2.0f, (corners[i][1] + 1) * 2.0f};
        v[i].color = {1.0f, 0.8f, 0.6f, 0.5f};
    }
    const std::vector<std::uint32_t> idx = TriangulateQuads(4);
    for (auto _ : state) {
        DrawTriangles(target, s, v, idx, program);
        benchmark::DoNotOptimize(target.colors().data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AlphaBlendedTexturedQuadFill)->Unit(benchmark::kMillisecond);

}  // namespace

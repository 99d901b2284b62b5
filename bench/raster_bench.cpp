// Rasteriser fill rate: bilinear-textured quads over a 1024x1024 target,
// alpha-blended and opaque, and a 64-px brush stamped 100 times; on one
// core, and the alpha-blended quad and the brush again on the default
// thread count (the *Threaded ones, timed in real time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/render/raster/FragmentProgram.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/raster/Target.h"

using namespace engine;
using namespace engine::raster;

namespace {

// Measures how fast DrawTriangles fills pixels. Each benchmark hands a thread count, and for the
// full-screen quads a blend state, to one of two shared bodies. These build texture, program,
// target and vertices before the timed loop, which leaves one draw call per iteration. The target
// is not cleared in between, so blended draws land on earlier results.
constexpr int kSize = 1024;

// Without the shifted term the bytes would repeat every 256, making all rows of a 64-texel texture
// alike. At i = 128 the product 4736 ends in byte 128, and 128 ^ 1 gives 129.
std::vector<std::uint8_t> Texels(int size) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(size) * size * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 7));
    return texels;
}

// The view borrows the vector's storage, so the texels must outlive the program that samples them;
// both callers declare them first as a local.
image::TexelView View(const std::vector<std::uint8_t>& texels, int size) {
    image::TexelView view;
    view.data = texels.data();
    view.width = view.height = size;
    view.filter = FilterMode::Bilinear;
    return view;
}

// A quad over clip-space x0..x1, y0..y1 with uv 0..uvScale.
std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float uvScale, Color color) {
    std::vector<Vertex> v(4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].position = {x0 + (x1 - x0) * corners[i][0], y0 + (y1 - y0) * corners[i][1], 0.0f, 1.0f};
        v[i].uv = {corners[i][0] * uvScale, corners[i][1] * uvScale};
        v[i].color = color;
    }
    return v;
}

// Sets the rasteriser's thread count for one benchmark and reports it.
class Threads {
public:
    Threads(benchmark::State& state, int n) : state_(state) { SetThreadCount(n); }
    // The count is read before the reset, so the counter shows what the run used, even when 0 was
    // requested. Callers must name the object, since a temporary would reset the count before the
    // loop.
    ~Threads() {
        state_.counters["threads"] = ThreadCount();
        SetThreadCount(0);
    }

private:
    benchmark::State& state_;
};

void FullScreenQuads(benchmark::State& state, const BlendState& blend, int threads) {
    const Threads scope(state, threads);
    const std::vector<std::uint8_t> texels = Texels(256);
    TextureColorProgram program(View(texels, 256));
    Target target(kSize, kSize);
    DrawState s;
    s.blend = blend;
    // With uv up to 4, the 256 texels give 1024 steps across 1024 pixels, one texel per pixel.
    const std::vector<Vertex> v = Quad(-1, -1, 1, 1, 4.0f, {1.0f, 0.8f, 0.6f, 0.5f});
    const std::vector<std::uint32_t> idx = TriangulateQuads(4);
    for (auto _ : state) {
        DrawTriangles(target, s, v, idx, program);
        benchmark::DoNotOptimize(target.colors().data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    // This rate is scaled by the iteration count: 1.048576 Mpixel per iteration at 2 ms each reads
    // as about 524.
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AlphaBlendedTexturedQuadFill(benchmark::State& state) { FullScreenQuads(state, BlendState::Alpha(), 1); }
BENCHMARK(BM_AlphaBlendedTexturedQuadFill)->Unit(benchmark::kMillisecond);

void BM_OpaqueTexturedQuadFill(benchmark::State& state) { FullScreenQuads(state, BlendState{}, 1); }
BENCHMARK(BM_OpaqueTexturedQuadFill)->Unit(benchmark::kMillisecond);

// Real time is needed because the default CPU time covers the main thread alone and would miss
// work done on others.
void BM_AlphaBlendedTexturedQuadFillThreaded(benchmark::State& state) {
    FullScreenQuads(state, BlendState::Alpha(), 0);
}
BENCHMARK(BM_AlphaBlendedTexturedQuadFillThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration stamps a 64x64 alpha-blended textured quad at 100 positions
// (sub-pixel, spread over the target), as a painting brush would, in one
// draw of 200 triangles.
void BrushStamps(benchmark::State& state, int threads) {
    const Threads scope(state, threads);
    constexpr int kBrush = 64;
    constexpr int kStamps = 100;
    const std::vector<std::uint8_t> texels = Texels(kBrush);
    TextureColorProgram program(View(texels, kBrush));
    // Clamping keeps bilinear samples at the brush edge from mixing in texels of the opposite
    // edge.
    program.texture.wrapU = program.texture.wrapV = TextureWrapMode::Clamp;
    Target target(kSize, kSize);
    DrawState s;
    s.blend = BlendState::Alpha();
    std::vector<Vertex> v;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned wrap-around acts as the modulus. The top 24 bits fit a float exactly, and
        // dividing by 2^24 gives 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    // Clip space is 2 wide, so 64 of 1024 pixels is 0.125. Origins then span -1 to 0.875, which
    // keeps each stamp inside the target, as the pixel count below assumes.
    const float extent = 2.0f * kBrush / kSize;
    for (int i = 0; i < kStamps; ++i) {
        const float x = -1.0f + next() * (2.0f - extent);
        const float y = -1.0f + next() * (2.0f - extent);
        const std::vector<Vertex> q = Quad(x, y, x + extent, y + extent, 1.0f, {0.2f, 0.4f, 0.9f, 0.7f});
        v.insert(v.end(), q.begin(), q.end());
    }
    const std::vector<std::uint32_t> idx = TriangulateQuads(static_cast<int>(v.size()));
    for (auto _ : state) {
        DrawTriangles(target, s, v, idx, program);
        benchmark::DoNotOptimize(target.colors().data());
    }
    const double pixels = static_cast<double>(kBrush) * kBrush * kStamps;
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BrushStamp64x100(benchmark::State& state) { BrushStamps(state, 1); }
BENCHMARK(BM_BrushStamp64x100)->Unit(benchmark::kMicrosecond);

void BM_BrushStamp64x100Threaded(benchmark::State& state) { BrushStamps(state, 0); }
BENCHMARK(BM_BrushStamp64x100Threaded)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

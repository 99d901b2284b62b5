/*
 * Stores a render target's colour, depth and stencil planes as row-major vectors of width times
 * height elements and clears them, splitting large fills across the rasteriser's worker threads. A
 * plane the target lacks is an empty vector, and that emptiness is the only record of its absence.
 * Clear hands each chosen plane to Fill, which runs FillRange once or per band. Pixel accessors go
 * through Index, which checks bounds before any element is touched.
 */
#include "engine/render/raster/Target.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/Errors.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/raster/WorkerPool.h"

namespace engine::raster {

namespace {

// Planes from this many pixels are filled by the rasteriser's threads, in
// bands of rows: a screen's clear is a few megabytes of stores.
constexpr std::size_t kParallelClearPixels = 1 << 18;
constexpr int kClearBands = 32;

// Element by element, std::fill stores one 4-byte pixel at a time; a block
// of 16 copied with memcpy becomes wide stores, and a value of four equal
// bytes (black, white, transparent, depth 0) is a memset.
template <class T>
void FillRange(T* p, std::size_t n, T value) {
    if constexpr (sizeof(T) == 4) {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        // Depth 1.0f has the bytes 00 00 80 3F, so the default depth clear fails this test and
        // takes the block path below.
        if (bytes[0] == bytes[1] && bytes[0] == bytes[2] && bytes[0] == bytes[3]) {
            std::memset(static_cast<void*>(p), bytes[0], n * 4);
            return;
        }
        constexpr std::size_t kBlock = 16;
        T block[kBlock];
        std::fill(block, block + kBlock, value);
        std::size_t i = 0;
        for (; i + kBlock <= n; i += kBlock) std::memcpy(static_cast<void*>(p + i), block, sizeof block);
        // At most 15 elements remain after the last whole block.
        std::fill(p + i, p + n, value);
    } else {
        std::fill(p, p + n, value);
    }
}

template <class T>
void Fill(std::span<T> plane, T value) {
    // Small planes never touch the pool, so they start no threads; Shared() gives null once the
    // pool has been destroyed at exit.
    WorkerPool* pool = plane.size() >= kParallelClearPixels ? WorkerPool::Shared() : nullptr;
    const int threads = ThreadCount();
    if (!pool || threads <= 1) {
        FillRange(plane.data(), plane.size(), value);
        return;
    }
    auto band = [&](int i) {
        // Multiplying before dividing makes each band end exactly where the next begins, with no
        // gap or overlap. For 262145 elements band 0 is 0..8192 and band 31 is 253952..262145,
        // taking the odd element.
        const std::size_t begin = plane.size() * static_cast<std::size_t>(i) / kClearBands;
        const std::size_t end = plane.size() * static_cast<std::size_t>(i + 1) / kClearBands;
        FillRange(plane.data() + begin, end - begin, value);
    };
    pool->Run(kClearBands, threads, band);
}

void CheckSize(int width, int height) {
    if (width < 1 || height < 1 || width > Target::kMaxSize || height > Target::kMaxSize)
        throw ArgumentError("render target size " + std::to_string(width) + "x" + std::to_string(height) +
                            " is outside 1.." + std::to_string(Target::kMaxSize));
}

}  // namespace

Target::Target(int width, int height, bool withDepth, bool withStencil) {
    // Must precede the casts below, where a negative size would turn into a huge count.
    CheckSize(width, height);
    width_ = width;
    height_ = height;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    color_.assign(n, Color32{});
    if (withDepth) depth_.assign(n, 1.0f);
    if (withStencil) stencil_.assign(n, 0);
}

// The new target is built before the assignment, so a rejected size throws with the old planes
// intact. Spans taken earlier dangle after a successful call.
void Target::Resize(int width, int height) {
    *this = Target(width, height, hasDepth(), hasStencil());
}

void Target::Clear(ClearFlags flags, const Color& color, float depth, std::uint8_t stencil) {
    if (HasFlag(flags, ClearFlags::Color)) Fill<Color32>(color_, Color32(color));
    // A depth of 1.5 is stored as 1.
    if (HasFlag(flags, ClearFlags::Depth)) Fill<float>(depth_, std::clamp(depth, 0.0f, 1.0f));
    if (HasFlag(flags, ClearFlags::Stencil)) Fill<std::uint8_t>(stencil_, stencil);
}

float Target::GetDepth(int x, int y) const {
    if (!hasDepth()) throw ArgumentError("render target has no depth buffer");
    return depth_[Index(x, y)];
}

std::uint8_t Target::GetStencil(int x, int y) const {
    if (!hasStencil()) throw ArgumentError("render target has no stencil buffer");
    return stencil_[Index(x, y)];
}

// Both coordinates are checked separately, since x == width would otherwise land on the next row's
// first pixel. At width 640, (3, 2) gives 2 * 640 + 3 = 1283.
std::size_t Target::Index(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw ArgumentError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                            std::to_string(width_) + "x" + std::to_string(height_) + " target");
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
}

}  // namespace engine::raster

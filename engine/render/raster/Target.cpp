#include "engine/render/raster/Target.h"

#include <algorithm>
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

template <class T>
void Fill(std::span<T> plane, T value) {
    WorkerPool* pool = plane.size() >= kParallelClearPixels ? WorkerPool::Shared() : nullptr;
    const int threads = ThreadCount();
    if (!pool || threads <= 1) {
        std::fill(plane.begin(), plane.end(), value);
        return;
    }
    auto band = [&](int i) {
        const std::size_t begin = plane.size() * static_cast<std::size_t>(i) / kClearBands;
        const std::size_t end = plane.size() * static_cast<std::size_t>(i + 1) / kClearBands;
        std::fill(plane.begin() + static_cast<std::ptrdiff_t>(begin), plane.begin() + static_cast<std::ptrdiff_t>(end),
                  value);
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
    CheckSize(width, height);
    width_ = width;
    height_ = height;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    color_.assign(n, Color32{});
    if (withDepth) depth_.assign(n, 1.0f);
    if (withStencil) stencil_.assign(n, 0);
}

void Target::Resize(int width, int height) {
    *this = Target(width, height, hasDepth(), hasStencil());
}

void Target::Clear(ClearFlags flags, const Color& color, float depth, std::uint8_t stencil) {
    if (HasFlag(flags, ClearFlags::Color)) Fill<Color32>(color_, Color32(color));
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

std::size_t Target::Index(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw ArgumentError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                            std::to_string(width_) + "x" + std::to_string(height_) + " target");
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
}

}  // namespace engine::raster

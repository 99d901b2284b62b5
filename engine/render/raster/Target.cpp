#include "engine/render/raster/Target.h"

#include <algorithm>
#include <string>

#include "engine/core/Errors.h"

namespace engine::raster {

namespace {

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
    if (HasFlag(flags, ClearFlags::Color)) std::fill(color_.begin(), color_.end(), Color32(color));
    if (HasFlag(flags, ClearFlags::Depth)) std::fill(depth_.begin(), depth_.end(), std::clamp(depth, 0.0f, 1.0f));
    if (HasFlag(flags, ClearFlags::Stencil)) std::fill(stencil_.begin(), stencil_.end(), stencil);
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

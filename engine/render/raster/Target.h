#pragma once
// The colour, depth and stencil planes the rasteriser draws into.
//
// Rows run bottom row first, like textures: (0, 0) is the bottom-left pixel.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"

namespace engine::raster {

enum class ClearFlags : std::uint8_t { None = 0, Color = 1, Depth = 2, Stencil = 4, All = 7 };
constexpr ClearFlags operator|(ClearFlags a, ClearFlags b) {
    return static_cast<ClearFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool HasFlag(ClearFlags set, ClearFlags flag) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(flag)) != 0;
}

class Target {
public:
    static constexpr int kMaxSize = 16384;

    // Starts transparent black, depth 1, stencil 0. Throws ArgumentError for
    // a size outside 1..kMaxSize.
    Target(int width, int height, bool withDepth = false, bool withStencil = false);

    int width() const { return width_; }
    int height() const { return height_; }
    bool hasDepth() const { return !depth_.empty(); }
    bool hasStencil() const { return !stencil_.empty(); }

    // New size, same planes; the content is cleared as in the constructor.
    void Resize(int width, int height);
    // Planes the target lacks are ignored.
    void Clear(ClearFlags flags, const Color& color = Color::clear(), float depth = 1.0f, std::uint8_t stencil = 0);

    // Checked accessors for tests and read-back; ArgumentError outside the
    // target or for a missing plane.
    Color32 GetPixel(int x, int y) const { return color_[Index(x, y)]; }
    void SetPixel(int x, int y, Color32 c) { color_[Index(x, y)] = c; }
    float GetDepth(int x, int y) const;
    std::uint8_t GetStencil(int x, int y) const;

    // Whole planes, row by row from the bottom; depth and stencil are empty
    // when the target has none.
    std::span<Color32> colors() { return color_; }
    std::span<const Color32> colors() const { return color_; }
    std::span<float> depth() { return depth_; }
    std::span<const float> depth() const { return depth_; }
    std::span<std::uint8_t> stencil() { return stencil_; }
    std::span<const std::uint8_t> stencil() const { return stencil_; }

private:
    std::size_t Index(int x, int y) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<Color32> color_;
    std::vector<float> depth_;
    std::vector<std::uint8_t> stencil_;
};

}  // namespace engine::raster

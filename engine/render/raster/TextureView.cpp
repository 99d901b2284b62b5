#include "engine/render/raster/TextureView.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::raster {

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

// Floor that stays in int range for wild uvs (a huge repeat count still
// wraps to some texel rather than overflowing).
int FloorToTexel(float f) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    if (!(f > -kLimit)) return -1073741824;  // also NaN
    if (f >= kLimit) return 1073741824;
    // Truncate and step down for negatives: std::floor is a library call
    // on baseline x86-64 and dominated sampling.
    const int i = static_cast<int>(f);
    return static_cast<float>(i) > f ? i - 1 : i;
}

}  // namespace

TextureView TextureView::Of(const Texture2D& texture) {
    TextureView v;
    v.data = texture.pixelData().data();
    v.width = texture.width();
    v.height = texture.height();
    v.format = texture.format();
    v.filter = texture.filterMode();
    v.wrapU = texture.wrapModeU();
    v.wrapV = texture.wrapModeV();
    return v;
}

int WrapTexel(int i, int size, TextureWrapMode mode) {
    if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) return i;  // the common case, for every mode
    switch (mode) {
        case TextureWrapMode::Clamp:
            return std::clamp(i, 0, size - 1);
        case TextureWrapMode::Mirror: {
            const int period = 2 * size;
            int m = i % period;
            if (m < 0) m += period;
            return m < size ? m : period - 1 - m;
        }
        case TextureWrapMode::MirrorOnce:
            // One mirrored copy left of the texture, clamped beyond it.
            return std::clamp(i < 0 ? -i - 1 : i, 0, size - 1);
        case TextureWrapMode::Repeat:
        default: {
            if ((size & (size - 1)) == 0) return i & (size - 1);  // two's complement wraps negatives too
            int m = i % size;
            return m < 0 ? m + size : m;
        }
    }
}

Color TextureView::Texel(int x, int y) const {
    if (empty()) return Color::white();
    x = WrapTexel(x, width, wrapU);
    y = WrapTexel(y, height, wrapV);
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    switch (format) {
        case TextureFormat::Alpha8:
            return {1.0f, 1.0f, 1.0f, data[index] * kInv255};
        case TextureFormat::RGB24: {
            const std::uint8_t* p = data + index * 3;
            return {p[0] * kInv255, p[1] * kInv255, p[2] * kInv255, 1.0f};
        }
        case TextureFormat::ARGB32: {
            const std::uint8_t* p = data + index * 4;
            return {p[1] * kInv255, p[2] * kInv255, p[3] * kInv255, p[0] * kInv255};
        }
        case TextureFormat::RGBA32:
        default: {
            const std::uint8_t* p = data + index * 4;
            return {p[0] * kInv255, p[1] * kInv255, p[2] * kInv255, p[3] * kInv255};
        }
    }
}

Color Sample(const TextureView& texture, Vector2 uv) {
    if (texture.empty()) return Color::white();
    const float fx = uv.x * static_cast<float>(texture.width);
    const float fy = uv.y * static_cast<float>(texture.height);
    if (texture.filter == FilterMode::Point) return texture.Texel(FloorToTexel(fx), FloorToTexel(fy));

    // Bilinear (and Trilinear, for want of mip levels): between the four
    // texel centres around uv.
    const float sx = fx - 0.5f;
    const float sy = fy - 0.5f;
    const int x0 = FloorToTexel(sx);
    const int y0 = FloorToTexel(sy);
    const float tx = std::clamp(sx - static_cast<float>(x0), 0.0f, 1.0f);
    const float ty = std::clamp(sy - static_cast<float>(y0), 0.0f, 1.0f);
    const Color c00 = texture.Texel(x0, y0);
    const Color c10 = texture.Texel(x0 + 1, y0);
    const Color c01 = texture.Texel(x0, y0 + 1);
    const Color c11 = texture.Texel(x0 + 1, y0 + 1);
    const Color bottom = c00 + (c10 - c00) * tx;
    const Color top = c01 + (c11 - c01) * tx;
    return bottom + (top - bottom) * ty;
}

}  // namespace engine::raster

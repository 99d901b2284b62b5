#pragma once
// Inline texel reads and filtering behind Sample, shared with the
// rasteriser's textured fast path so both give the same bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/math/Vector2.h"
#include "engine/render/raster/Float4.h"
#include "engine/render/raster/TextureView.h"

namespace engine::raster::texel {

inline constexpr float kInv255 = 1.0f / 255.0f;

// Floor that stays in int range for wild uvs (a huge repeat count still
// wraps to some texel rather than overflowing).
inline int FloorToTexel(float f) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    if (!(f > -kLimit)) return -1073741824;  // also NaN
    if (f >= kLimit) return 1073741824;
    // Truncate and step down for negatives: std::floor is a library call
    // on baseline x86-64 and dominated sampling.
    const int i = static_cast<int>(f);
    return static_cast<float>(i) > f ? i - 1 : i;
}

// WrapTexel's rules, forced inline like Filter: repeated uvs send most
// reads through here.
[[gnu::always_inline]] inline int Wrap(int i, int size, TextureWrapMode mode) {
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

// Any format, by the view's byte layout; `index` counts texels.
inline Float4 Decode(const TextureView& t, std::size_t index) {
    switch (t.format) {
        case TextureFormat::Alpha8:
            return Float4::Set(1.0f, 1.0f, 1.0f, t.data[index] * kInv255);
        case TextureFormat::RGB24: {
            const std::uint8_t* p = t.data + index * 3;
            return Float4::Set(p[0] * kInv255, p[1] * kInv255, p[2] * kInv255, 1.0f);
        }
        case TextureFormat::ARGB32: {
            const std::uint8_t* p = t.data + index * 4;
            return Float4::Set(p[1] * kInv255, p[2] * kInv255, p[3] * kInv255, p[0] * kInv255);
        }
        case TextureFormat::RGBA32:
        default:
            return Float4::FromBytes(t.data + index * 4) * kInv255;
    }
}

// kRGBA32 drops the per-texel format switch when the caller knows the format.
template <bool kRGBA32>
inline Float4 Fetch(const TextureView& t, int x, int y) {
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x);
    if constexpr (kRGBA32)
        return Float4::FromBytes(t.data + index * 4) * kInv255;
    else
        return Decode(t, index);
}

// Sample's rules on a non-empty view. Forced inline: with a dozen shader
// variants calling it the compiler otherwise stops inlining it, and the call
// costs a third of a textured pixel.
template <bool kRGBA32>
[[gnu::always_inline]] inline Float4 Filter(const TextureView& t, Vector2 uv) {
    const float fx = uv.x * static_cast<float>(t.width);
    const float fy = uv.y * static_cast<float>(t.height);
    if (t.filter == FilterMode::Point)
        return Fetch<kRGBA32>(t, Wrap(FloorToTexel(fx), t.width, t.wrapU), Wrap(FloorToTexel(fy), t.height, t.wrapV));

    // Bilinear (and Trilinear, for want of mip levels): between the four
    // texel centres around uv.
    const float sx = fx - 0.5f;
    const float sy = fy - 0.5f;
    const int x0 = FloorToTexel(sx);
    const int y0 = FloorToTexel(sy);
    const float tx = std::clamp(sx - static_cast<float>(x0), 0.0f, 1.0f);
    const float ty = std::clamp(sy - static_cast<float>(y0), 0.0f, 1.0f);
    const int xa = Wrap(x0, t.width, t.wrapU), xb = Wrap(x0 + 1, t.width, t.wrapU);
    const int ya = Wrap(y0, t.height, t.wrapV), yb = Wrap(y0 + 1, t.height, t.wrapV);
    const Float4 c00 = Fetch<kRGBA32>(t, xa, ya);
    const Float4 c10 = Fetch<kRGBA32>(t, xb, ya);
    const Float4 c01 = Fetch<kRGBA32>(t, xa, yb);
    const Float4 c11 = Fetch<kRGBA32>(t, xb, yb);
    const Float4 bottom = c00 + (c10 - c00) * tx;
    const Float4 top = c01 + (c11 - c01) * tx;
    return bottom + (top - bottom) * ty;
}

}  // namespace engine::raster::texel

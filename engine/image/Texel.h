#pragma once
// The one texel kernel: the formats' byte layouts (read and write), the wrap
// rules and the point and bilinear filters. Sample, TexelView::Texel, the
// rasteriser's textured fast path and Texture2D's pixel access all run this
// code, so every reader sees the same texels. Inline: the fast path calls it
// for every pixel.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/image/TexelView.h"
#include "engine/math/Color32.h"
#include "engine/math/Float4.h"
#include "engine/math/Vector2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::image {

inline constexpr float kInv255 = 1.0f / 255.0f;

// How a byte becomes a 0..1 float. The sampler multiplies by 1/255 (drawn
// pixels have always been made that way); Texture2D's pixel reads give
// Color32's exact quotient b / 255. The two differ in the last bit for about
// half of the byte values, so each reader keeps its own.
enum class Unit { Reciprocal, Quotient };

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

// Texel `index` (counting texels, rows packed) of `data` in the format's byte
// layout, as RGBA bytes: Alpha8 reads as white with its alpha, RGB24 as opaque.
inline Color32 ReadTexel(const std::uint8_t* data, TextureFormat format, std::size_t index) {
    switch (format) {
        case TextureFormat::Alpha8:
            return {255, 255, 255, data[index]};
        case TextureFormat::RGB24: {
            const std::uint8_t* p = data + index * 3;
            return {p[0], p[1], p[2], 255};
        }
        case TextureFormat::ARGB32: {
            const std::uint8_t* p = data + index * 4;
            return {p[1], p[2], p[3], p[0]};
        }
        case TextureFormat::RGBA32:
        default: {
            const std::uint8_t* p = data + index * 4;
            return {p[0], p[1], p[2], p[3]};
        }
    }
}

// The inverse of ReadTexel; channels the format lacks are dropped.
inline void WriteTexel(std::uint8_t* data, TextureFormat format, std::size_t index, Color32 c) {
    switch (format) {
        case TextureFormat::Alpha8:
            data[index] = c.a;
            break;
        case TextureFormat::RGB24: {
            std::uint8_t* p = data + index * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            break;
        }
        case TextureFormat::ARGB32: {
            std::uint8_t* p = data + index * 4;
            p[0] = c.a;
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
            break;
        }
        case TextureFormat::RGBA32:
        default: {
            std::uint8_t* p = data + index * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
            break;
        }
    }
}

// Texel (x, y), already wrapped, as 0..1 floats. kRGBA32 drops the per-texel
// format switch when the caller knows the format.
template <bool kRGBA32, Unit kUnit = Unit::Reciprocal>
[[gnu::always_inline]] inline Float4 Fetch(const TexelView& t, int x, int y) {
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x);
    Float4 bytes;
    if constexpr (kRGBA32)
        bytes = Float4::FromBytes(t.data + index * 4);
    else
        bytes = Float4::FromBytes(ReadTexel(t.data, t.format, index));
    if constexpr (kUnit == Unit::Quotient)
        return bytes / 255.0f;
    else
        return bytes * kInv255;
}

// Texels (x, y) and (x + 1, y), already wrapped, as 0..1 floats. When they
// are neighbours in memory (RGBA32, x + 1 inside the row) one 8-byte load
// reads both.
template <bool kRGBA32, Unit kUnit, bool kAdjacent>
[[gnu::always_inline]] inline void FetchPair(const TexelView& t, int xa, int xb, int y, Float4& a, Float4& b) {
    if constexpr (kRGBA32 && kAdjacent) {
        const std::size_t index =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(xa);
        Float4::FromBytes8(t.data + index * 4, a, b);
        if constexpr (kUnit == Unit::Quotient) {
            a = a / 255.0f;
            b = b / 255.0f;
        } else {
            a = a * kInv255;
            b = b * kInv255;
        }
    } else {
        a = Fetch<kRGBA32, kUnit>(t, xa, y);
        b = Fetch<kRGBA32, kUnit>(t, xb, y);
    }
}

// The four texels from (x0, y0) to (x0 + 1, y0 + 1), wrapped by the view's
// modes, weighed by tx and ty (0..1): along x first, then up.
template <bool kRGBA32, Unit kUnit = Unit::Reciprocal>
[[gnu::always_inline]] inline Float4 Bilinear(const TexelView& t, int x0, int y0, float tx, float ty) {
    Float4 c00, c10, c01, c11;
    // Inside the texture no coordinate wraps (every mode leaves 0..size-1
    // alone), so the pairs are neighbours and the wrap rules are skipped.
    if (static_cast<unsigned>(x0) < static_cast<unsigned>(t.width - 1) &&
        static_cast<unsigned>(y0) < static_cast<unsigned>(t.height - 1)) {
        FetchPair<kRGBA32, kUnit, true>(t, x0, x0 + 1, y0, c00, c10);
        FetchPair<kRGBA32, kUnit, true>(t, x0, x0 + 1, y0 + 1, c01, c11);
    } else {
        const int xa = Wrap(x0, t.width, t.wrapU), xb = Wrap(x0 + 1, t.width, t.wrapU);
        const int ya = Wrap(y0, t.height, t.wrapV), yb = Wrap(y0 + 1, t.height, t.wrapV);
        FetchPair<kRGBA32, kUnit, false>(t, xa, xb, ya, c00, c10);
        FetchPair<kRGBA32, kUnit, false>(t, xa, xb, yb, c01, c11);
    }
    const Float4 bottom = c00 + (c10 - c00) * tx;
    const Float4 top = c01 + (c11 - c01) * tx;
    return bottom + (top - bottom) * ty;
}

// FloorToTexel of sx and sy, and each one's distance above its floor clamped
// to 0..1 (NaN stays NaN, as std::clamp leaves it), both lanes at once.
[[gnu::always_inline]] inline void FloorAndFraction(float sx, float sy, int& x0, int& y0, float& tx, float& ty) {
#if defined(__SSE2__)
    constexpr float kLimit = 1073741824.0f;  // 2^30, as FloorToTexel
    const __m128 s = _mm_setr_ps(sx, sy, 0.0f, 0.0f);
    // maxps gives its second operand for NaN: NaN becomes -2^30.
    const __m128 bounded = _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-kLimit)), _mm_set1_ps(kLimit));
    __m128i i = _mm_cvttps_epi32(bounded);
    // Truncation rounds negatives up: step those down (the mask is -1).
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), bounded)));
    const __m128 f = _mm_sub_ps(s, _mm_cvtepi32_ps(i));
    // clamp(f, 0, 1) with std::clamp's NaN behaviour: min(1, f) and max(0, .)
    // return f when it is NaN.
    const __m128 t = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), f));
    x0 = _mm_cvtsi128_si32(i);
    y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, _MM_SHUFFLE(1, 1, 1, 1)));
    tx = _mm_cvtss_f32(t);
    ty = _mm_cvtss_f32(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    x0 = FloorToTexel(sx);
    y0 = FloorToTexel(sy);
    tx = std::clamp(sx - static_cast<float>(x0), 0.0f, 1.0f);
    ty = std::clamp(sy - static_cast<float>(y0), 0.0f, 1.0f);
#endif
}

// Sample's rules on a non-empty view. Forced inline: with a dozen shader
// variants calling it the compiler otherwise stops inlining it, and the call
// costs a third of a textured pixel.
template <bool kRGBA32>
[[gnu::always_inline]] inline Float4 Filter(const TexelView& t, Vector2 uv) {
    const float fx = uv.x * static_cast<float>(t.width);
    const float fy = uv.y * static_cast<float>(t.height);
    if (t.filter == FilterMode::Point)
        return Fetch<kRGBA32>(t, Wrap(FloorToTexel(fx), t.width, t.wrapU), Wrap(FloorToTexel(fy), t.height, t.wrapV));

    // Bilinear (and Trilinear, for want of mip levels): between the four
    // texel centres around uv.
    const float sx = fx - 0.5f;
    const float sy = fy - 0.5f;
    int x0, y0;
    float tx, ty;
    FloorAndFraction(sx, sy, x0, y0, tx, ty);
    return Bilinear<kRGBA32>(t, x0, y0, tx, ty);
}

}  // namespace engine::image

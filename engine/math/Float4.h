#pragma once
// Four floats worked lane by lane, for the rasteriser's inner loops and
// texel sampling.
//
// Every operation is the plain IEEE single-precision one per lane (SSE2 on
// x86-64, a loop elsewhere), so a lane gives bit for bit what the same
// scalar expression gives: the fast paths stay exact against the per-pixel
// reference code.
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

struct Float4 {
#if defined(__SSE2__)
    __m128 v;

    static Float4 Set(float x, float y, float z, float w) { return {_mm_setr_ps(x, y, z, w)}; }
    static Float4 Broadcast(float s) { return {_mm_set1_ps(s)}; }
    static Float4 Of(const Color& c) { return {_mm_loadu_ps(&c.r)}; }
    // Bytes 0..255 as floats, not scaled.
    static Float4 FromBytes(const std::uint8_t* p) {
        std::int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_cvtsi32_si128(word);
        return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero))};
    }
    // Eight bytes as two quads of floats, not scaled.
    static void FromBytes8(const std::uint8_t* p, Float4& lo, Float4& hi) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        lo = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))};
        hi = {_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero))};
    }
    static Float4 FromBytes(Color32 c) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_cvtsi32_si128(std::bit_cast<std::int32_t>(c));
        return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero))};
    }

    friend Float4 operator+(Float4 a, Float4 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend Float4 operator-(Float4 a, Float4 b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend Float4 operator*(Float4 a, Float4 b) { return {_mm_mul_ps(a.v, b.v)}; }
    friend Float4 operator/(Float4 a, Float4 b) { return {_mm_div_ps(a.v, b.v)}; }

    float x() const { return _mm_cvtss_f32(v); }
    float w() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
    Float4 BroadcastW() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))}; }
    Color ToColor() const {
        Color c;
        _mm_storeu_ps(&c.r, v);
        return c;
    }
    void Store(float* out) const { _mm_storeu_ps(out, v); }

    // v > 0 ? (v < 1 ? v : 1) : 0 per lane, NaN to 0: maxps yields its second
    // operand for NaN and for a pair of zeros, so -0 becomes +0 as well.
    Float4 Clamp01() const { return {_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f))}; }

    // Lanes in 0..1 to the nearest byte, ties to even.
    Color32 ToBytes() const {
        const __m128 t = _mm_mul_ps(v, _mm_set1_ps(255.0f));
        __m128i i = _mm_cvttps_epi32(_mm_add_ps(t, _mm_set1_ps(0.5f)));
        const __m128 tie = _mm_cmpeq_ps(_mm_sub_ps(_mm_cvtepi32_ps(i), t), _mm_set1_ps(0.5f));
        i = _mm_sub_epi32(i, _mm_and_si128(_mm_castps_si128(tie), _mm_and_si128(i, _mm_set1_epi32(1))));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
        return std::bit_cast<Color32>(_mm_cvtsi128_si32(packed));
    }
#else
    float v[4];

    static Float4 Set(float x, float y, float z, float w) { return {{x, y, z, w}}; }
    static Float4 Broadcast(float s) { return {{s, s, s, s}}; }
    static Float4 Of(const Color& c) { return {{c.r, c.g, c.b, c.a}}; }
    static Float4 FromBytes(const std::uint8_t* p) {
        return {{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])}};
    }
    static void FromBytes8(const std::uint8_t* p, Float4& lo, Float4& hi) {
        lo = FromBytes(p);
        hi = FromBytes(p + 4);
    }
    static Float4 FromBytes(Color32 c) {
        return {{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)}};
    }

    friend Float4 operator+(Float4 a, Float4 b) {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend Float4 operator-(Float4 a, Float4 b) {
        return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    }
    friend Float4 operator*(Float4 a, Float4 b) {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    friend Float4 operator/(Float4 a, Float4 b) {
        return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}};
    }

    float x() const { return v[0]; }
    float w() const { return v[3]; }
    Float4 BroadcastW() const { return Broadcast(v[3]); }
    Color ToColor() const { return {v[0], v[1], v[2], v[3]}; }
    void Store(float* out) const {
        for (int i = 0; i < 4; ++i) out[i] = v[i];
    }

    Float4 Clamp01() const {
        Float4 r;
        for (int i = 0; i < 4; ++i) r.v[i] = v[i] > 0.0f ? (v[i] < 1.0f ? v[i] : 1.0f) : 0.0f;
        return r;
    }
    Color32 ToBytes() const {
        std::uint8_t b[4];
        for (int k = 0; k < 4; ++k) {
            const float t = v[k] * 255.0f;
            int i = static_cast<int>(t + 0.5f);
            if (static_cast<float>(i) - t == 0.5f && (i & 1) != 0) --i;
            b[k] = static_cast<std::uint8_t>(i);
        }
        return {b[0], b[1], b[2], b[3]};
    }
#endif

    friend Float4 operator*(Float4 a, float s) { return a * Broadcast(s); }
    friend Float4 operator/(Float4 a, float s) { return a / Broadcast(s); }
};

}  // namespace engine

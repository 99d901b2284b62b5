/*
 * Stores a colour in four bytes and converts it to and from the float Color. Everything computed
 * in float returns to bytes through one rounding and saturating step, so out-of-range input ends
 * at 0 or 255 instead of wrapping.
 */
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Mathf.h"

namespace engine {

// 8-bit RGBA for pixel buffers. Converts to and from Color implicitly.
struct Color32 {
    // Float4 reinterprets the whole struct as one 32-bit word, so it must stay exactly four bytes
    // in the order r, g, b, a.
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel becomes round(clamp01(f) * 255).
    Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
    // Dividing by 255 maps 255 to exactly 1. Converting the result back to bytes restores the
    // original values.
    constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    constexpr std::uint8_t& operator[](int i) {
        assert(i >= 0 && i < 4);
        return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a));
    }
    constexpr std::uint8_t operator[](int i) const {
        assert(i >= 0 && i < 4);
        return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a));
    }

    friend constexpr bool operator==(const Color32& x, const Color32& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const Color32& x, const Color32& y) { return !(x == y); }

    // Per channel, rounded to the nearest byte.
    static Color32 Lerp(const Color32& x, const Color32& y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
    // An unclamped t may extrapolate, but each channel saturates: from 200 to 100 at t = 3 the sum
    // is -100, stored as 0.
    static Color32 LerpUnclamped(const Color32& x, const Color32& y, float t) {
        return {LerpByte(x.r, y.r, t), LerpByte(x.g, y.g, t), LerpByte(x.b, y.b, t), LerpByte(x.a, y.a, t)};
    }

private:
    // Written so NaN lands on 0: casting NaN to an integer is undefined.
    static std::uint8_t SaturateByte(float v) {
        return static_cast<std::uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
    }
    static std::uint8_t ToByte(float f) {
        // Clamps before scaling, so HDR values above 1 become 255; 0.25 scales to 63.75 and is
        // stored as 64. NaN fails the first comparison and gives 0.
        const float unit = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
        return SaturateByte(Mathf::Round(unit * 255.0f));
    }
    static std::uint8_t LerpByte(std::uint8_t from, std::uint8_t to, float t) {
        // The difference is taken in float so that it can be negative: from 200 to 100 at t = 0.25
        // gives 175.
        return SaturateByte(Mathf::Round(static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t));
    }
};

}  // namespace engine

#pragma once

#include <string>

#include "engine/math/Rect.h"

namespace engine {

// Distances from the four edges of a rectangle, in whole pixels: padding
// of layout groups, margins and the borders of sliced backgrounds. A plain
// value: assigning one copies it.
struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    constexpr RectOffset() = default;
    constexpr RectOffset(int left_, int right_, int top_, int bottom_)
        : left(left_), right(right_), top(top_), bottom(bottom_) {}

    constexpr int horizontal() const { return left + right; }
    constexpr int vertical() const { return top + bottom; }

    // The rect grown by the offsets, and shrunk by them, for rects whose y
    // grows downwards (GUI space: `top` is the edge at the smaller y).
    constexpr Rect Add(const Rect& r) const {
        return {r.x - static_cast<float>(left), r.y - static_cast<float>(top),
                r.width + static_cast<float>(horizontal()), r.height + static_cast<float>(vertical())};
    }
    constexpr Rect Remove(const Rect& r) const {
        return {r.x + static_cast<float>(left), r.y + static_cast<float>(top),
                r.width - static_cast<float>(horizontal()), r.height - static_cast<float>(vertical())};
    }

    friend constexpr bool operator==(const RectOffset&, const RectOffset&) = default;

    std::string ToString() const {
        return "RectOffset (l:" + std::to_string(left) + " r:" + std::to_string(right) + " t:" + std::to_string(top) +
               " b:" + std::to_string(bottom) + ")";
    }
};

}  // namespace engine

#pragma once

namespace engine {

// Offsets from the four edges of a rectangle, in whole units (a layout
// group's padding).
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

    friend constexpr bool operator==(const RectOffset& a, const RectOffset& b) {
        return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
    }
    friend constexpr bool operator!=(const RectOffset& a, const RectOffset& b) { return !(a == b); }
};

}  // namespace engine

#include "engine/render/text/ShelfPacker.h"

#include <algorithm>

namespace engine::render {

std::optional<Vector2Int> ShelfPacker::Insert(int w, int h) {
    if (w <= 0 || h <= 0) return Vector2Int{0, 0};
    if (w > width_ || h > height_) return std::nullopt;
    // Prefer the tightest shelf; one much taller than the box would waste
    // its top, so such shelves are used only when nothing else is left.
    Shelf* best = nullptr;
    Shelf* loose = nullptr;
    for (Shelf& s : shelves_) {
        if (s.height < h || s.x + w > width_) continue;
        if (s.height * 2 <= h * 3) {
            if (!best || s.height < best->height) best = &s;
        } else if (!loose || s.height < loose->height) {
            loose = &s;
        }
    }
    if (!best && top_ + h <= height_) {
        shelves_.push_back({top_, h, 0});
        top_ += h;
        best = &shelves_.back();
    }
    if (!best) best = loose;
    if (!best) return std::nullopt;
    const Vector2Int at{best->x, best->y};
    best->x += w;
    return at;
}

void ShelfPacker::Grow(int width, int height) {
    width_ = std::max(width_, width);
    height_ = std::max(height_, height);
}

}  // namespace engine::render

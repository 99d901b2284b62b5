#pragma once
// Packs boxes into a rectangle in rows ("shelves"): each box goes onto the
// lowest-waste shelf it fits on, or opens a new shelf above the others.
// Glyphs of one size have similar heights, so shelves waste little, and
// packing never moves what is already placed, which lets the atlas grow by
// enlarging the texture alone.
#include <optional>
#include <vector>

#include "engine/math/Vector2Int.h"

namespace engine::render {

class ShelfPacker {
public:
    ShelfPacker(int width, int height) : width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // Bottom-left corner of a free w x h box, or empty when none is left.
    // Boxes with a zero side take no room and sit at (0, 0).
    std::optional<Vector2Int> Insert(int w, int h);
    // Enlarges the area (never shrinks); placed boxes keep their corners.
    void Grow(int width, int height);
    void Clear() { shelves_.clear(), top_ = 0; }

private:
    struct Shelf {
        int y = 0;
        int height = 0;
        int x = 0;  // next free column
    };
    std::vector<Shelf> shelves_;
    int top_ = 0;  // first row above every shelf
    int width_;
    int height_;
};

}  // namespace engine::render

#pragma once
// What the rasteriser hands per pixel to the fragment program.
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine::raster {

// One covered pixel: attributes interpolated perspective-correctly, except
// depth, which is linear in window space as the depth buffer needs.
struct Fragment {
    Vector2 uv;
    Vector2 uv2;
    Color color;
    // Window position of the pixel centre: (x + 0.5, y + 0.5).
    Vector2 position;
    // Window depth 0 (near) .. 1 (far).
    float depth = 0.0f;
    bool frontFacing = true;

    int x() const { return static_cast<int>(position.x); }
    int y() const { return static_cast<int>(position.y); }
};

}  // namespace engine::raster

#pragma once
// What the rasteriser takes per vertex.
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace engine::raster {

struct Vertex {
    // Clip space after the projection (OpenGL style: visible where
    // -w <= x, y, z <= w).
    Vector4 position;
    Vector2 uv;
    Vector2 uv2;
    Color color = Color::white();
};

}  // namespace engine::raster

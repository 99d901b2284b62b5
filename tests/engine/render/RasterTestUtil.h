#pragma once
// Shared helpers for the rasteriser tests: geometry given in pixels.
#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/render/raster/FragmentProgram.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/raster/Target.h"

namespace raster_test {

using namespace engine;
using namespace engine::raster;

// A white vertex at a clip-space position.
inline Vertex ClipVertex(float x, float y, float z, float w) {
    Vertex v;
    v.position = {x, y, z, w};
    return v;
}

// A vertex at pixel (px, py) of a w x h target, window depth `depth`.
inline Vertex PixelVertex(const Target& t, float px, float py, float depth = 0.5f, Vector2 uv = {}) {
    Vertex v;
    v.position = {px / t.width() * 2.0f - 1.0f, py / t.height() * 2.0f - 1.0f, depth * 2.0f - 1.0f, 1.0f};
    v.uv = uv;
    return v;
}

// Counter-clockwise rectangle in pixels, as two triangles.
inline void DrawRect(Target& t, const DrawState& s, const FragmentProgram& p, float x0, float y0, float x1, float y1,
                     float depth = 0.5f) {
    const std::vector<Vertex> v = {PixelVertex(t, x0, y0, depth, {0, 0}), PixelVertex(t, x1, y0, depth, {1, 0}),
                                   PixelVertex(t, x1, y1, depth, {1, 1}), PixelVertex(t, x0, y1, depth, {0, 1})};
    const auto idx = TriangulateQuads(4);
    DrawTriangles(t, s, v, idx, p);
}

inline void DrawFull(Target& t, const DrawState& s, const FragmentProgram& p, float depth = 0.5f) {
    DrawRect(t, s, p, 0.0f, 0.0f, static_cast<float>(t.width()), static_cast<float>(t.height()), depth);
}

inline FunctionProgram Solid(Color c) {
    return FunctionProgram([c](const Fragment&, Color& out) {
        out = c;
        return true;
    });
}

inline float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// Random bytes in every colour of the target, so blending reads real data.
inline void RandomColors(std::mt19937& rng, Target& t) {
    for (Color32& c : t.colors()) {
        const auto bits = static_cast<std::uint32_t>(rng());
        c = Color32(static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                    static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24));
    }
}

inline int CountIf(const Target& t, Color32 c) {
    int n = 0;
    for (const Color32& p : t.colors()) n += p == c ? 1 : 0;
    return n;
}

}  // namespace raster_test

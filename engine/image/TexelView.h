#pragma once
// Read-only access to a texture's level-0 texels for sampling: what the
// rasteriser and texture pixel reads need of a texture, and nothing more.
#include <cstdint>

#include "engine/image/TextureFormat.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine::image {

struct TexelView {
    // Bottom row first, rows packed, in the format's byte layout. Null means
    // no texture: sampling gives opaque white, so untextured draws can share
    // the textured program.
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::RGBA32;
    // Only level 0 exists on the CPU, so Trilinear samples as Bilinear.
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrapU = TextureWrapMode::Repeat;
    TextureWrapMode wrapV = TextureWrapMode::Repeat;

    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
    // Integer texel coordinates wrap by the view's modes. Alpha8 reads as
    // white with its alpha, RGB24 as opaque.
    Color Texel(int x, int y) const;
};

// Maps coordinate i onto 0..size-1 by the wrap mode.
int WrapTexel(int i, int size, TextureWrapMode mode);

// uv 0..1 spans the texture; texel centres sit at (i + 0.5) / size. Point
// takes the texel under uv, Bilinear weighs the four nearest centres.
Color Sample(const TexelView& texture, Vector2 uv);

}  // namespace engine::image

/*
 * Out-of-line entry points to the inline texel kernel; both readers test for an empty view first,
 * because the kernel reads the texel data without a check.
 */
#include "engine/image/TexelView.h"

#include "engine/image/Texel.h"

namespace engine::image {

int WrapTexel(int i, int size, TextureWrapMode mode) { return Wrap(i, size, mode); }

Color TexelView::Texel(int x, int y) const {
    if (empty()) return Color::white();
    x = WrapTexel(x, width, wrapU);
    y = WrapTexel(y, height, wrapV);
    return Fetch<false>(*this, x, y).ToColor();
}

Color Sample(const TexelView& texture, Vector2 uv) {
    if (texture.empty()) return Color::white();
    // Choosing the format once here spares the common layout the switch per texel.
    if (texture.format == TextureFormat::RGBA32) return Filter<true>(texture, uv).ToColor();
    return Filter<false>(texture, uv).ToColor();
}

}  // namespace engine::image

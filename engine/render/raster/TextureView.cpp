/*
 * Describes a texture's pixels and sampling settings as a lightweight view, and reads filtered or
 * single texels from it through the shared inline helpers.
 */
#include "engine/render/raster/TextureView.h"

#include "engine/render/raster/TexelFetch.h"

namespace engine::raster {

TextureView TextureView::Of(const Texture2D& texture) {
    TextureView v;
    // Only the address is kept, so the pixels must outlive the view.
    v.data = texture.pixelData().data();
    v.width = texture.width();
    v.height = texture.height();
    v.format = texture.format();
    v.filter = texture.filterMode();
    v.wrapU = texture.wrapModeU();
    v.wrapV = texture.wrapModeV();
    return v;
}

int WrapTexel(int i, int size, TextureWrapMode mode) { return texel::Wrap(i, size, mode); }

Color TextureView::Texel(int x, int y) const {
    // Must come before wrapping, where Mirror would take a remainder by zero.
    if (empty()) return Color::white();
    x = WrapTexel(x, width, wrapU);
    y = WrapTexel(y, height, wrapV);
    return texel::Fetch<false>(*this, x, y).ToColor();
}

Color Sample(const TextureView& texture, Vector2 uv) {
    if (texture.empty()) return Color::white();
    // Choosing the format once here spares each of the four bilinear fetches a switch.
    if (texture.format == TextureFormat::RGBA32) return texel::Filter<true>(texture, uv).ToColor();
    return texel::Filter<false>(texture, uv).ToColor();
}

}  // namespace engine::raster

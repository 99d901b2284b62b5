#pragma once
// What every texture has, whether its pixels come from a file (Texture2D)
// or from drawing (RenderTexture): a size, sampling modes and a view of
// its texels for sampling.
#include <cstdint>
#include <string>

#include "engine/core/Asset.h"
#include "engine/image/TexelView.h"
#include "engine/image/TextureFormat.h"
#include "engine/math/Vector2.h"

namespace engine {

class Texture : public Asset {
public:
    std::string_view GetTypeName() const override { return "Texture"; }

    virtual int width() const = 0;
    virtual int height() const = 0;
    Vector2 texelSize() const {
        return {1.0f / static_cast<float>(width()), 1.0f / static_cast<float>(height())};
    }

    FilterMode filterMode() const { return filterMode_; }
    void set_filterMode(FilterMode mode) { filterMode_ = mode; }
    int anisoLevel() const { return anisoLevel_; }
    void set_anisoLevel(int level) { anisoLevel_ = level; }
    // The setter sets both axes; the getter reads the horizontal one.
    TextureWrapMode wrapMode() const { return wrapModeU_; }
    void set_wrapMode(TextureWrapMode mode) { wrapModeU_ = wrapModeV_ = mode; }
    TextureWrapMode wrapModeU() const { return wrapModeU_; }
    void set_wrapModeU(TextureWrapMode mode) { wrapModeU_ = mode; }
    TextureWrapMode wrapModeV() const { return wrapModeV_; }
    void set_wrapModeV(TextureWrapMode mode) { wrapModeV_ = mode; }

    // Texels for sampling (with this texture's filter and wrap modes), valid
    // until the texture changes size or is destroyed. A destroyed texture
    // gives an empty view, which samples as white.
    virtual image::TexelView View() const = 0;

protected:
    Texture() = default;
    explicit Texture(std::string name) : Asset(std::move(name)) {}

private:
    FilterMode filterMode_ = FilterMode::Bilinear;
    int anisoLevel_ = 1;
    TextureWrapMode wrapModeU_ = TextureWrapMode::Repeat;
    TextureWrapMode wrapModeV_ = TextureWrapMode::Repeat;
};

}  // namespace engine

/*
 * Exposes to Lua what textures have in common: size, filtering, anisotropy and wrapping. Texture2D
 * names this class as its base in its own binding. Width, height and texelSize have no setters,
 * while the sampling settings can be written, with wrapping set as a whole or per axis.
 */
#include "engine/assets/Texture.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(Texture) {
    using namespace engine::lua;
    using engine::FilterMode;
    using engine::Texture;
    using engine::TextureWrapMode;

    Enum<FilterMode>();
    Enum<TextureWrapMode>();

    Class<Texture>("Texture")
        .Base<engine::Asset>()
        .Property("width", &Texture::width)
        .Property("height", &Texture::height)
        .Property("texelSize", &Texture::texelSize)
        .Property("filterMode", &Texture::filterMode, &Texture::set_filterMode)
        .Property("anisoLevel", &Texture::anisoLevel, &Texture::set_anisoLevel)
        .Property("wrapMode", &Texture::wrapMode, &Texture::set_wrapMode)
        .Property("wrapModeU", &Texture::wrapModeU, &Texture::set_wrapModeU)
        .Property("wrapModeV", &Texture::wrapModeV, &Texture::set_wrapModeV);
}

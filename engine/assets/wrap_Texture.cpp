#include "engine/assets/Texture.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(Texture) {
    using namespace engine::lua;
    using engine::FilterMode;
    using engine::Texture;
    using engine::TextureWrapMode;

    Enum<FilterMode>("FilterMode",
                     {{"Point", FilterMode::Point}, {"Bilinear", FilterMode::Bilinear}, {"Trilinear", FilterMode::Trilinear}});
    Enum<TextureWrapMode>("TextureWrapMode", {{"Repeat", TextureWrapMode::Repeat},
                                              {"Clamp", TextureWrapMode::Clamp},
                                              {"Mirror", TextureWrapMode::Mirror},
                                              {"MirrorOnce", TextureWrapMode::MirrorOnce}});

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

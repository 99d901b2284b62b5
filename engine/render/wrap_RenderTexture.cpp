/*
 * Exposes RenderTexture and its format enum to Lua as a Texture. Scripts get one either from the
 * constructor, which creates a new asset, or from GetTemporary, which pairs with ReleaseTemporary.
 * The active target is a static property that can be read and set.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/RenderTexture.h"

namespace engine {
namespace {

// RenderTexture(width, height [, depth [, format]])
int Construct(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) -> int {
        const int n = lua_gettop(L);
        const int w = lua::Value<int>::Get(L, 1);
        const int h = lua::Value<int>::Get(L, 2);
        // Optional arguments go by count, not by nil: RenderTexture(256, 256) gets depth 0 and the
        // Default format, while an explicit nil in third place is still read as an int.
        const int depth = n >= 3 ? lua::Value<int>::Get(L, 3) : 0;
        const auto format = n >= 4 ? lua::Value<RenderTextureFormat>::Get(L, 4) : RenderTextureFormat::Default;
        lua::Value<RenderTexture*>::Push(L, Asset::Create<RenderTexture>(w, h, depth, format));
        return 1;
    });
}

// Takes all four values; the binding fills in depth 0 and the Default format when a script leaves
// them out.
RenderTexture* GetTemporary(int w, int h, int depth, RenderTextureFormat format) {
    return RenderTexture::GetTemporary(w, h, depth, format);
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(RenderTexture) {
    using namespace engine::lua;
    using engine::RenderTexture;
    using engine::RenderTextureFormat;

    Enum<RenderTextureFormat>();

    Class<RenderTexture>("RenderTexture")
        .Base<engine::Texture>()
        .RawConstructor(&engine::Construct)
        .StaticProperty("active", &RenderTexture::active, &RenderTexture::set_active)
        .Static("GetTemporary", &engine::GetTemporary, Defaults(0, RenderTextureFormat::Default))
        .Static("ReleaseTemporary", &RenderTexture::ReleaseTemporary)
        .Property("width", &RenderTexture::width, &RenderTexture::set_width)
        .Property("height", &RenderTexture::height, &RenderTexture::set_height)
        .Property("depth", &RenderTexture::depth, &RenderTexture::set_depth)
        .Property("format", &RenderTexture::format)
        .Method("Create", &RenderTexture::Create)
        .Method("Release", &RenderTexture::Release)
        .Method("IsCreated", &RenderTexture::IsCreated);
}

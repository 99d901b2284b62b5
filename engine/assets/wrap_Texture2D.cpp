/*
 * Exposes 2D textures to Lua: construction, pixel access, resizing and encoding. Pixels travel as
 * tables of colours and image files or raw texel data as byte strings, with AsString and AsBytes
 * converting at the border. Where Texture2D overloads a method, separately named free functions
 * pick one overload each and are registered under the shared Lua name.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Scripts hand image bytes around as Lua strings.
std::string AsString(const std::vector<std::uint8_t>& bytes) {
    // Passing the size keeps zero bytes, which encoded images and raw texels routinely contain.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Only a view: it is valid as long as s lives and is not changed. The callers use it within a
// single call and must not store it.
std::span<const std::uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool LoadImage(Texture2D& t, const std::string& bytes, bool markNonReadable) {
    return t.LoadImage(AsBytes(bytes), markNonReadable);
}
std::string EncodeToPNG(const Texture2D& t) { return AsString(t.EncodeToPNG()); }
std::string EncodeToJPG(const Texture2D& t, int quality) { return AsString(t.EncodeToJPG(quality)); }
std::string GetRawTextureData(const Texture2D& t) { return AsString(t.GetRawTextureData()); }
bool LoadRawTextureData(Texture2D& t, const std::string& bytes) { return t.LoadRawTextureData(AsBytes(bytes)); }

// The Bool-returning setters pass Texture2D's own answer on to the script, so a refused write
// shows up as false there.
bool SetPixelsAll(Texture2D& t, const std::vector<Color>& colors) { return t.SetPixels(colors); }
bool SetPixelsBlock(Texture2D& t, int x, int y, int w, int h, const std::vector<Color>& colors) {
    return t.SetPixels(x, y, w, h, colors);
}
bool SetPixels32(Texture2D& t, const std::vector<Color32>& colors) { return t.SetPixels32(colors); }
std::vector<Color> GetPixelsAll(const Texture2D& t) { return t.GetPixels(); }
std::vector<Color> GetPixelsBlock(const Texture2D& t, int x, int y, int w, int h) { return t.GetPixels(x, y, w, h); }
bool Reinitialize(Texture2D& t, int w, int h) { return t.Reinitialize(w, h); }
bool ReinitializeFormat(Texture2D& t, int w, int h, TextureFormat f, bool mip) { return t.Reinitialize(w, h, f, mip); }

// Texture2D(width, height [, format [, mipChain [, linear]]])
int Construct(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) -> int {
        // Counts the arguments actually passed, an explicit nil included. Texture2D(64, 64) leaves
        // n at 2 and takes every default below, while Texture2D(64, 64, nil) has n at 3 and sends
        // the nil through the format conversion.
        const int n = lua_gettop(L);
        const int w = lua::Value<int>::Get(L, 1);
        const int h = lua::Value<int>::Get(L, 2);
        const TextureFormat format = n >= 3 ? lua::Value<TextureFormat>::Get(L, 3) : TextureFormat::RGBA32;
        const bool mip = n >= 4 ? lua::Value<bool>::Get(L, 4) : true;
        const bool linear = n >= 5 ? lua::Value<bool>::Get(L, 5) : false;
        // Width and height go to the texture as the script gave them; this function applies no
        // range check of its own.
        lua::Value<Texture2D*>::Push(L, Asset::Create<Texture2D>(w, h, format, mip, linear));
        return 1;
    });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Texture2D) {
    using namespace engine::lua;
    using engine::Texture2D;
    using engine::TextureFormat;
    namespace e = engine;

    Enum<TextureFormat>();

    // For GetPixels, SetPixels and Reinitialize the overload with more arguments is registered
    // first. The long form of Reinitialize has no defaults, so format and mip are given together
    // or not at all. Resize is a second name for the same two functions. Apply() without arguments
    // passes true and false, and EncodeToJPG() uses quality 75.
    Class<Texture2D>("Texture2D")
        .Base<engine::Texture>()
        .RawConstructor(&e::Construct)
        .StaticProperty("whiteTexture", &Texture2D::whiteTexture)
        .StaticProperty("blackTexture", &Texture2D::blackTexture)
        .StaticProperty("clearTexture", &Texture2D::clearTexture)
        .Property("format", &Texture2D::format)
        .Property("mipmapCount", &Texture2D::mipmapCount)
        .Property("isReadable", &Texture2D::isReadable)
        .Method("GetPixel", &Texture2D::GetPixel)
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
        .Method("GetPixels", &e::GetPixelsBlock)
        .Method("GetPixels", &e::GetPixelsAll)
        .Method("GetPixels32", &Texture2D::GetPixels32)
        .Method("SetPixel", &Texture2D::SetPixel)
        .Method("SetPixels", &e::SetPixelsBlock)
        .Method("SetPixels", &e::SetPixelsAll)
        .Method("SetPixels32", &e::SetPixels32)
        .Method("Apply", &Texture2D::Apply, Defaults(true, false))
        .Method("Reinitialize", &e::ReinitializeFormat)
        .Method("Reinitialize", &e::Reinitialize)
        .Method("Resize", &e::ReinitializeFormat)
        .Method("Resize", &e::Reinitialize)
        .Method("ReadPixels", &Texture2D::ReadPixels, Defaults(true))
        .Method("LoadImage", &e::LoadImage, Defaults(false))
        .Method("EncodeToPNG", &e::EncodeToPNG)
        .Method("EncodeToJPG", &e::EncodeToJPG, Defaults(75))
        .Method("GetRawTextureData", &e::GetRawTextureData)
        .Method("LoadRawTextureData", &e::LoadRawTextureData);
}

/*
 * Exposes the static drawing calls of Graphics to Lua, with small functions standing in for the
 * overloaded ones.
 */
#include "engine/lua/Binder.h"
#include "engine/render/Graphics.h"

namespace engine {
namespace {

// Each wrapper has one signature, so its address is unambiguous where that of an overloaded member
// is not.
void Blit(Texture* source, RenderTexture* dest) { Graphics::Blit(source, dest); }
void BlitMaterial(Texture* source, RenderTexture* dest, Material* material, int pass) {
    Graphics::Blit(source, dest, material, pass);
}
void DrawTexture(const Rect& r, Texture* t, Material* m, int pass) { Graphics::DrawTexture(r, t, m, pass); }
void DrawTextureSource(const Rect& r, Texture* t, const Rect& source, Material* m, int pass) {
    Graphics::DrawTexture(r, t, source, m, pass);
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Graphics) {
    using namespace engine::lua;
    using engine::Graphics;
    using engine::Material;

    // Overloads share a script name and differ in their arguments: the third one of DrawTexture is
    // either a source Rect or the optional Material.
    Class<Graphics>("Graphics")
        .Static("Blit", &engine::BlitMaterial, Defaults(-1))
        .Static("Blit", &engine::Blit)
        .Static("DrawTexture", &engine::DrawTextureSource, Defaults(static_cast<Material*>(nullptr), -1))
        .Static("DrawTexture", &engine::DrawTexture, Defaults(static_cast<Material*>(nullptr), -1))
        .Static("SetRenderTarget", &Graphics::SetRenderTarget)
        .StaticProperty("activeRenderTarget", &Graphics::activeRenderTarget);
}

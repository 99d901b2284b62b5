#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/SpriteRenderer.h"

namespace engine {
namespace {
void SetSpriteOf(SpriteRenderer& r, Sprite* s) { r.set_sprite(s); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(SpriteRenderer) {
    using namespace engine::lua;
    using engine::SpriteDrawMode;
    using engine::SpriteRenderer;
    namespace e = engine;

    Enum<SpriteDrawMode>();

    Class<SpriteRenderer>("SpriteRenderer")
        .Base<e::Renderer>()
        .Property("sprite", &SpriteRenderer::sprite, &e::SetSpriteOf)
        .Property("color", &SpriteRenderer::color, &SpriteRenderer::set_color)
        .Property("flipX", &SpriteRenderer::flipX, &SpriteRenderer::set_flipX)
        .Property("flipY", &SpriteRenderer::flipY, &SpriteRenderer::set_flipY)
        .Property("drawMode", &SpriteRenderer::drawMode, &SpriteRenderer::set_drawMode)
        .Property("size", &SpriteRenderer::size, &SpriteRenderer::set_size);
}

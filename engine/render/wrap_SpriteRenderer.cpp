/*
 * Exposes SpriteRenderer to Lua as a Renderer with its declared fields, and registers the
 * SpriteDrawMode enum.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/SpriteRenderer.h"

VELOR_LUA_BINDINGS(SpriteRenderer) {
    using namespace engine::lua;
    using engine::SpriteDrawMode;
    using engine::SpriteRenderer;
    namespace e = engine;

    Enum<SpriteDrawMode>();

    Class<SpriteRenderer>("SpriteRenderer")
        .Base<e::Renderer>()
        .Fields();
}

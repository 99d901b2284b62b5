/*
 * Exposes SkinnedMeshRenderer to Lua as a Renderer, adding localBounds as a property beside its
 * declared fields.
 */
#include "engine/lua/Binder.h"
#include "engine/render/SkinnedMeshRenderer.h"

VELOR_LUA_BINDINGS(SkinnedMeshRenderer) {
    using namespace engine::lua;
    using engine::SkinnedMeshRenderer;
    Class<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .Base<engine::Renderer>()
        .Fields()
        .Property("localBounds", &SkinnedMeshRenderer::localBounds, &SkinnedMeshRenderer::set_localBounds);
}

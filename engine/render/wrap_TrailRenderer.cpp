/*
 * Exposes TrailRenderer to Lua as a Renderer; positionCount has a getter only, and AddPosition and
 * Clear are bound for changing the trail.
 */
#include "engine/lua/Binder.h"
#include "engine/render/TrailRenderer.h"

VELOR_LUA_BINDINGS(TrailRenderer) {
    using namespace engine::lua;
    using engine::TrailRenderer;

    Class<TrailRenderer>("TrailRenderer")
        .Base<engine::Renderer>()
        .Fields()
        .Property("positionCount", &TrailRenderer::positionCount)
        .Method("GetPosition", &TrailRenderer::GetPosition)
        .Method("GetPositions", &TrailRenderer::GetPositions)
        .Method("AddPosition", &TrailRenderer::AddPosition)
        .Method("Clear", &TrailRenderer::Clear);
}

#include "engine/lua/Binder.h"
#include "engine/render/TrailRenderer.h"

VELOR_LUA_BINDINGS(TrailRenderer) {
    using namespace engine::lua;
    using engine::TrailRenderer;

    Class<TrailRenderer>("TrailRenderer")
        .Base<engine::Renderer>()
        .Property("time", &TrailRenderer::time, &TrailRenderer::set_time)
        .Property("minVertexDistance", &TrailRenderer::minVertexDistance, &TrailRenderer::set_minVertexDistance)
        .Property("startWidth", &TrailRenderer::startWidth, &TrailRenderer::set_startWidth)
        .Property("endWidth", &TrailRenderer::endWidth, &TrailRenderer::set_endWidth)
        .Property("widthMultiplier", &TrailRenderer::widthMultiplier, &TrailRenderer::set_widthMultiplier)
        .Property("startColor", &TrailRenderer::startColor, &TrailRenderer::set_startColor)
        .Property("endColor", &TrailRenderer::endColor, &TrailRenderer::set_endColor)
        .Property("emitting", &TrailRenderer::emitting, &TrailRenderer::set_emitting)
        .Property("autodestruct", &TrailRenderer::autodestruct, &TrailRenderer::set_autodestruct)
        .Property("positionCount", &TrailRenderer::positionCount)
        .Method("GetPosition", &TrailRenderer::GetPosition)
        .Method("GetPositions", &TrailRenderer::GetPositions)
        .Method("AddPosition", &TrailRenderer::AddPosition)
        .Method("Clear", &TrailRenderer::Clear);
}

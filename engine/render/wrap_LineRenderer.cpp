/*
 * Exposes LineRenderer and its alignment enum to Lua. Declared fields come through Fields(); the
 * point list goes through wrappers that deal in whole vectors.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/LineRenderer.h"

namespace engine {
namespace {
// Fixes the parameter type to a vector, which gives the binder one concrete signature to convert a
// script's sequence to.
void SetPositionsOf(LineRenderer& r, const std::vector<Vector3>& p) { r.SetPositions(p); }
// Returns by value, so changing the result does not move the line; the points have to be set
// again.
std::vector<Vector3> GetPositionsOf(const LineRenderer& r) { return r.GetPositions(); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(LineRenderer) {
    using namespace engine::lua;
    using engine::LineAlignment;
    using engine::LineRenderer;
    namespace e = engine;

    Enum<LineAlignment>();

    Class<LineRenderer>("LineRenderer")
        .Base<e::Renderer>()
        .Fields()
        .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::set_positionCount)
        .Property("numCornerVertices", &LineRenderer::numCornerVertices, &LineRenderer::set_numCornerVertices)
        .Property("numCapVertices", &LineRenderer::numCapVertices, &LineRenderer::set_numCapVertices)
        .Method("SetPosition", &LineRenderer::SetPosition)
        .Method("GetPosition", &LineRenderer::GetPosition)
        .Method("SetPositions", &e::SetPositionsOf)
        // Answers a new sequence (scripts get a copy, as with every container).
        .Method("GetPositions", &e::GetPositionsOf);
}

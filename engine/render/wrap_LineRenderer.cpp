#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/LineRenderer.h"

namespace engine {
namespace {
void SetPositionsOf(LineRenderer& r, const std::vector<Vector3>& p) { r.SetPositions(p); }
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
        .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::set_positionCount)
        .Property("startWidth", &LineRenderer::startWidth, &LineRenderer::set_startWidth)
        .Property("endWidth", &LineRenderer::endWidth, &LineRenderer::set_endWidth)
        .Property("widthMultiplier", &LineRenderer::widthMultiplier, &LineRenderer::set_widthMultiplier)
        .Property("startColor", &LineRenderer::startColor, &LineRenderer::set_startColor)
        .Property("endColor", &LineRenderer::endColor, &LineRenderer::set_endColor)
        .Property("useWorldSpace", &LineRenderer::useWorldSpace, &LineRenderer::set_useWorldSpace)
        .Property("loop", &LineRenderer::loop, &LineRenderer::set_loop)
        .Property("alignment", &LineRenderer::alignment, &LineRenderer::set_alignment)
        .Property("numCornerVertices", &LineRenderer::numCornerVertices, &LineRenderer::set_numCornerVertices)
        .Property("numCapVertices", &LineRenderer::numCapVertices, &LineRenderer::set_numCapVertices)
        .Method("SetPosition", &LineRenderer::SetPosition)
        .Method("GetPosition", &LineRenderer::GetPosition)
        .Method("SetPositions", &e::SetPositionsOf)
        // Answers a new sequence (scripts get a copy, as with every container).
        .Method("GetPositions", &e::GetPositionsOf);
}

#include "engine/lua/Binder.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {
namespace {
void SetMeshOf(SkinnedMeshRenderer& r, Mesh* m) { r.set_sharedMesh(m); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(SkinnedMeshRenderer) {
    using namespace engine::lua;
    using engine::SkinnedMeshRenderer;
    Class<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .Base<engine::Renderer>()
        .Property("sharedMesh", &SkinnedMeshRenderer::sharedMesh, &engine::SetMeshOf)
        .Property("localBounds", &SkinnedMeshRenderer::localBounds, &SkinnedMeshRenderer::set_localBounds);
}

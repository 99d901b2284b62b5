/*
 * Exposes MeshFilter to Lua, with a mesh property that reads through MeshFilter::mesh but writes
 * through set_sharedMesh.
 */
#include "engine/lua/Binder.h"
#include "engine/render/MeshFilter.h"

namespace engine {
namespace {
void SetSharedMeshOf(MeshFilter& f, Mesh* m) { f.set_sharedMesh(m); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(MeshFilter) {
    using namespace engine::lua;
    using engine::MeshFilter;
    Class<MeshFilter>("MeshFilter")
        .Base<engine::Component>()
        .Fields()
        .Property("mesh", &MeshFilter::mesh, &engine::SetSharedMeshOf);
}

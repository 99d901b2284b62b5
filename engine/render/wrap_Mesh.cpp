/*
 * Exposes Mesh to Lua as an Asset that scripts can create themselves. Vertex arrays and indices
 * cross over as whole vectors through the wrapper functions, while counts, bounds and the
 * recalculating methods are bound directly to Mesh.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Mesh.h"

namespace engine {
namespace {

// Mesh() or Mesh(name): a new empty mesh.
int Construct(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) -> int {
        std::string name;
        // The type is tested first, so a missing argument, nil or a number gives an empty name
        // instead of being converted.
        if (lua_type(L, 1) == LUA_TSTRING) name = lua::Value<std::string>::Get(L, 1);
        lua::Value<Mesh*>::Push(L, Asset::Create<Mesh>(std::move(name)));
        return 1;
    });
}

// Writes a getter and a setter for one vertex array: vertices becomes Get_vertices and
// Set_vertices. The getter returns a copy, so a script that edits an element must assign the whole
// array back for the mesh to change.
#define VELOR_MESH_ARRAY(Name, Type)                                                        \
    std::vector<Type> Get_##Name(const Mesh& m) { return m.Name(); }                        \
    void Set_##Name(Mesh& m, const std::vector<Type>& v) { m.set_##Name(v); }
VELOR_MESH_ARRAY(vertices, Vector3)
VELOR_MESH_ARRAY(normals, Vector3)
VELOR_MESH_ARRAY(uv, Vector2)
VELOR_MESH_ARRAY(uv2, Vector2)
VELOR_MESH_ARRAY(colors, Color)
#undef VELOR_MESH_ARRAY

void SetTris(Mesh& m, const std::vector<int>& t) { m.set_triangles(t); }
void SetTrisOf(Mesh& m, const std::vector<int>& t, int submesh) { m.SetTriangles(t, submesh); }
// The topology arrives as an int and is cast, so it must be a value that MeshTopology defines.
void SetIndicesOf(Mesh& m, const std::vector<int>& t, int topology, int submesh) {
    m.SetIndices(t, static_cast<MeshTopology>(topology), submesh);
}
// The binding supplies true when a script calls Clear without an argument.
void ClearOf(Mesh& m, bool keep) { m.Clear(keep); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Mesh) {
    using namespace engine::lua;
    using engine::Mesh;
    using engine::MeshTopology;
    namespace e = engine;

    Enum<MeshTopology>();

    Class<Mesh>("Mesh")
        .Base<e::Asset>()
        .RawConstructor(&e::Construct)
        .Property("vertices", &e::Get_vertices, &e::Set_vertices)
        .Property("normals", &e::Get_normals, &e::Set_normals)
        .Property("uv", &e::Get_uv, &e::Set_uv)
        .Property("uv2", &e::Get_uv2, &e::Set_uv2)
        .Property("colors", &e::Get_colors, &e::Set_colors)
        .Property("triangles", &Mesh::triangles, &e::SetTris)
        .Property("vertexCount", &Mesh::vertexCount)
        .Property("subMeshCount", &Mesh::subMeshCount, &Mesh::set_subMeshCount)
        .Property("bounds", &Mesh::bounds, &Mesh::set_bounds)
        .Method("SetTriangles", &e::SetTrisOf)
        .Method("GetTriangles", &Mesh::GetTriangles)
        .Method("SetIndices", &e::SetIndicesOf)
        .Method("GetIndices", &Mesh::GetIndices)
        .Method("RecalculateBounds", &Mesh::RecalculateBounds)
        .Method("RecalculateNormals", &Mesh::RecalculateNormals)
        .Method("MarkDynamic", &Mesh::MarkDynamic)
        .Method("Clear", &e::ClearOf, Defaults(true));
}

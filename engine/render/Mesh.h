#pragma once
// Triangle geometry: per-vertex arrays (positions, uvs, colours, normals)
// and one index list per sub-mesh. Renderers draw sub-mesh i with material i.
//
// Setting vertices recalculates the bounds; the other arrays must match the
// vertex count (or be empty) to be used: a mismatched array is ignored when
// drawing, as an unset one would be.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Draw.h"

namespace engine {

enum class MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };
VELOR_ENUM_NAMES(MeshTopology, "MeshTopology", {"Triangles", MeshTopology::Triangles}, {"Quads", MeshTopology::Quads},
                 {"Lines", MeshTopology::Lines}, {"LineStrip", MeshTopology::LineStrip},
                 {"Points", MeshTopology::Points})

class Mesh : public Asset {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : Asset(std::move(name)) {}
    // A new mesh with the same arrays, sub-meshes and bounds.
    static Mesh* Clone(const Mesh& source);

    std::string_view GetTypeName() const override { return "Mesh"; }

    // ---- vertex arrays ----------------------------------------------
    const std::vector<Vector3>& vertices() const { return vertices_; }
    void set_vertices(std::vector<Vector3> v);
    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<Vector3>& normals() const { return normals_; }
    void set_normals(std::vector<Vector3> v);
    const std::vector<Vector2>& uv() const { return uv_; }
    void set_uv(std::vector<Vector2> v);
    const std::vector<Vector2>& uv2() const { return uv2_; }
    void set_uv2(std::vector<Vector2> v);
    const std::vector<Color>& colors() const { return colors_; }
    void set_colors(std::vector<Color> v);
    std::vector<Color32> colors32() const;
    void set_colors32(const std::vector<Color32>& v);

    // ---- sub-meshes --------------------------------------------------
    // Every sub-mesh's triangles, one after the other. Setting it makes a
    // single sub-mesh.
    std::vector<int> triangles() const;
    void set_triangles(std::vector<int> tris);
    // A mesh has at most this many sub-meshes; more throws ArgumentError.
    static constexpr int kMaxSubMeshes = 1024;
    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    // New sub-meshes start empty; dropped ones lose their triangles.
    void set_subMeshCount(int count);
    // Logs an error and changes nothing when the count is not a multiple of
    // three, an index is outside the vertices, or the sub-mesh does not exist.
    void SetTriangles(std::vector<int> tris, int submesh);
    // Empty (and an error) for a sub-mesh that does not exist.
    std::vector<int> GetTriangles(int submesh) const;
    // Same as SetTriangles for MeshTopology::Triangles; Quads are split into
    // two triangles each. Other topologies are not drawn by this renderer.
    void SetIndices(std::vector<int> indices, MeshTopology topology, int submesh);
    std::vector<int> GetIndices(int submesh) const { return GetTriangles(submesh); }

    // ---- derived data ------------------------------------------------
    const Bounds& bounds() const { return bounds_; }
    void set_bounds(const Bounds& b) { bounds_ = b; }
    void RecalculateBounds();
    // Area-weighted face normals averaged per vertex.
    void RecalculateNormals();
    // Geometry that changes often: a hint only, there is no upload here.
    void MarkDynamic() { dynamic_ = true; }
    bool isDynamic() const { return dynamic_; }
    // Drops every array and sub-mesh (one empty sub-mesh stays).
    void Clear(bool keepVertexLayout = true);

    // Counts changes, so caches of converted data know when to refresh.
    std::uint64_t version() const { return version_; }

    // ---- for the renderers -------------------------------------------
    // The vertex arrays as render::Draw takes them (white colour, zero uvs
    // and normals where an array is missing); cached until the next change.
    std::span<const render::MeshVertex> drawVertices() const;
    // Sub-mesh indices as render::Draw takes them; empty for a bad index.
    std::span<const std::uint32_t> drawIndices(int submesh) const;

protected:
    void OnDestroyAsset() override { Clear(false); }

private:
    bool ValidIndices(const std::vector<int>& tris, const char* what) const;
    void Changed() { ++version_; }

    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Vector2> uv_;
    std::vector<Vector2> uv2_;
    std::vector<Color> colors_;
    std::vector<std::vector<int>> subMeshes_ = std::vector<std::vector<int>>(1);
    Bounds bounds_;
    bool dynamic_ = false;
    std::uint64_t version_ = 1;

    mutable std::vector<render::MeshVertex> drawVertices_;
    mutable std::vector<std::vector<std::uint32_t>> drawIndices_;
    mutable std::uint64_t drawVersion_ = 0;
};

}  // namespace engine

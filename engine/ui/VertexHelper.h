#pragma once
// The geometry a Graphic hands to its canvas: UI vertices and triangles in
// the graphic's local space (its RectTransform's, around the pivot).
// Graphic::OnPopulateMesh fills one; the canvas keeps the result until the
// graphic's vertices are marked dirty again.
#include <cstdint>
#include <vector>

#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

class Mesh;

struct UIVertex {
    Vector3 position;
    Vector3 normal{0.0f, 0.0f, -1.0f};
    Vector4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;
    Vector2 uv1;

    static UIVertex simpleVert() { return {}; }
};

class VertexHelper {
public:
    void Clear() {
        vertices_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return static_cast<int>(vertices_.size()); }
    // Indices, three per triangle.
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }

    void AddVert(const UIVertex& v) { vertices_.push_back(v); }
    void AddVert(const Vector3& position, Color32 color, Vector2 uv0);
    void AddVert(const Vector3& position, Color32 color, Vector2 uv0, Vector2 uv1, const Vector3& normal,
                 const Vector4& tangent);
    // Indices of vertices added so far; throws ArgumentError for one past
    // the vertices.
    void AddTriangle(int a, int b, int c);
    // Four corners in order round the quad (two triangles 0-1-2, 2-3-0).
    void AddUIVertexQuad(const UIVertex (&quad)[4]);
    // Copies vertex i out / in; throws ArgumentError out of range.
    void PopulateUIVertex(UIVertex& vertex, int i) const;
    void SetUIVertex(const UIVertex& vertex, int i);

    const std::vector<UIVertex>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    // Moves the geometry out, leaving the helper empty.
    void TakeInto(std::vector<UIVertex>& vertices, std::vector<std::uint32_t>& indices);

    // Replaces the mesh's vertices, colours, uvs, normals and triangles.
    void FillMesh(Mesh& mesh) const;

private:
    std::vector<UIVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace engine

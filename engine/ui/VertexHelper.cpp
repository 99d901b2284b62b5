/*
 * Collects UI vertices and triangle indices in two parallel-growing lists, then hands them on
 * either by swapping them out (TakeInto) or by copying them into a Mesh (FillMesh). Indices refer
 * to positions in the vertex list, so vertices have to be added before the triangles that use
 * them.
 */
#include "engine/ui/VertexHelper.h"

#include <string>

#include "engine/core/Errors.h"
#include "engine/render/Mesh.h"

namespace engine {

// Normal, tangent and uv1 keep the defaults of UIVertex.
void VertexHelper::AddVert(const Vector3& position, Color32 color, Vector2 uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    vertices_.push_back(v);
}

void VertexHelper::AddVert(const Vector3& position, Color32 color, Vector2 uv0, Vector2 uv1, const Vector3& normal,
                           const Vector4& tangent) {
    // The values follow the member order of UIVertex, with normal and tangent before color, not
    // the parameter order.
    vertices_.push_back(UIVertex{position, normal, tangent, color, uv0, uv1});
}

void VertexHelper::AddTriangle(int a, int b, int c) {
    const int n = currentVertCount();
    // All three are checked before any is stored, so a throw leaves the list whole. With 3
    // vertices, 0 to 2 pass and 3 throws.
    for (int i : {a, b, c})
        if (i < 0 || i >= n)
            throw ArgumentError("AddTriangle: index " + std::to_string(i) + " with " + std::to_string(n) + " vertices");
    indices_.insert(indices_.end(),
                    {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
    const auto first = static_cast<std::uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), quad, quad + 4);
    // With 4 vertices already present, first is 4 and the indices are 4, 5, 6, 6, 7, 4.
    indices_.insert(indices_.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
}

void VertexHelper::PopulateUIVertex(UIVertex& vertex, int i) const {
    if (i < 0 || i >= currentVertCount()) throw ArgumentError("PopulateUIVertex: no vertex " + std::to_string(i));
    vertex = vertices_[static_cast<std::size_t>(i)];
}

void VertexHelper::SetUIVertex(const UIVertex& vertex, int i) {
    if (i < 0 || i >= currentVertCount()) throw ArgumentError("SetUIVertex: no vertex " + std::to_string(i));
    vertices_[static_cast<std::size_t>(i)] = vertex;
}

// The helper gets the caller's old buffers and clears them, which keeps their capacity for the
// next fill.
void VertexHelper::TakeInto(std::vector<UIVertex>& vertices, std::vector<std::uint32_t>& indices) {
    vertices.swap(vertices_);
    indices.swap(indices_);
    Clear();
}

// Splits the vertices into one array per attribute; entry i of each belongs to vertex i, so the
// indices carry over unchanged.
void VertexHelper::FillMesh(Mesh& mesh) const {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uv, uv2;
    std::vector<Color32> colors;
    positions.reserve(vertices_.size());
    for (const UIVertex& v : vertices_) {
        positions.push_back(v.position);
        normals.push_back(v.normal);
        uv.push_back(v.uv0);
        uv2.push_back(v.uv1);
        colors.push_back(v.color);
    }
    mesh.Clear();
    mesh.set_vertices(std::move(positions));
    mesh.set_normals(std::move(normals));
    mesh.set_uv(std::move(uv));
    mesh.set_uv2(std::move(uv2));
    mesh.set_colors32(colors);
    mesh.set_triangles(std::vector<int>(indices_.begin(), indices_.end()));
}

}  // namespace engine

/*
 * Stores mesh data as separate arrays and derives from them the interleaved vertices and
 * per-sub-mesh indices that drawing uses. The setters here end in Changed(), and drawVertices
 * rebuilds the derived arrays when version_ and drawVersion_ differ, so several edits in a row
 * cost one rebuild. Triangle lists are checked against the vertices present when they are set, so
 * vertices go in first. As the vertices can be replaced later, the indices are checked again
 * during the rebuild.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/log/Debug.h"

namespace engine {

// Copies the source data but not the derived draw arrays. The bounds are copied rather than
// recomputed, so they match the source even where they differ from the box around its vertices.
Mesh* Mesh::Clone(const Mesh& source) {
    Mesh* copy = Asset::Create<Mesh>(source.name());
    copy->vertices_ = source.vertices_;
    copy->normals_ = source.normals_;
    copy->uv_ = source.uv_;
    copy->uv2_ = source.uv2_;
    copy->colors_ = source.colors_;
    copy->subMeshes_ = source.subMeshes_;
    copy->bounds_ = source.bounds_;
    copy->dynamic_ = source.dynamic_;
    return copy;
}

// Brings the bounds up to date at once. The other arrays and the triangles are left alone, and
// drawVertices deals with any whose size or indices no longer fit.
void Mesh::set_vertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    RecalculateBounds();
    Changed();
}
void Mesh::set_normals(std::vector<Vector3> v) {
    normals_ = std::move(v);
    Changed();
}
void Mesh::set_uv(std::vector<Vector2> v) {
    uv_ = std::move(v);
    Changed();
}
void Mesh::set_uv2(std::vector<Vector2> v) {
    uv2_ = std::move(v);
    Changed();
}
void Mesh::set_colors(std::vector<Color> v) {
    colors_ = std::move(v);
    Changed();
}
std::vector<Color32> Mesh::colors32() const {
    std::vector<Color32> out;
    out.reserve(colors_.size());
    for (const Color& c : colors_) out.emplace_back(c);
    return out;
}
void Mesh::set_colors32(const std::vector<Color32>& v) {
    colors_.clear();
    colors_.reserve(v.size());
    for (Color32 c : v) colors_.push_back(c);
    Changed();
}

// Joins the sub-meshes in order; the result does not show where one ends and the next begins.
std::vector<int> Mesh::triangles() const {
    std::vector<int> all;
    for (const auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

void Mesh::set_triangles(std::vector<int> tris) {
    if (!ValidIndices(tris, "Mesh.triangles")) return;
    // Replaces all sub-meshes with a single one. A list that fails validation has already
    // returned, leaving the mesh as it was.
    subMeshes_.assign(1, std::move(tris));
    Changed();
}

void Mesh::set_subMeshCount(int count) {
    if (count < 0) {
        Debug::LogError("Mesh.subMeshCount: negative count");
        return;
    }
    if (count > kMaxSubMeshes)
        throw ArgumentError("Mesh.subMeshCount: " + std::to_string(count) + " is more than the limit of " +
                            std::to_string(kMaxSubMeshes));
    // Shrinking drops the last sub-meshes with their triangles; growing adds empty ones.
    subMeshes_.resize(static_cast<std::size_t>(count));
    Changed();
}

// Logs the first problem found and stops. An empty list is valid, which lets a caller empty a
// sub-mesh.
bool Mesh::ValidIndices(const std::vector<int>& tris, const char* what) const {
    if (tris.size() % 3 != 0) {
        Debug::LogError(std::string(what) + ": the index count must be a multiple of 3");
        return false;
    }
    for (int i : tris)
        if (i < 0 || i >= vertexCount()) {
            Debug::LogError(std::string(what) + ": index " + std::to_string(i) + " is outside the " +
                            std::to_string(vertexCount()) + " vertices");
            return false;
        }
    return true;
}

void Mesh::SetTriangles(std::vector<int> tris, int submesh) {
    // The sub-mesh has to exist already, so subMeshCount is raised before a further one is filled.
    if (submesh < 0 || submesh >= subMeshCount()) {
        Debug::LogError("Mesh.SetTriangles: sub-mesh " + std::to_string(submesh) + " out of range (" +
                        std::to_string(subMeshCount()) + " sub-meshes)");
        return;
    }
    if (!ValidIndices(tris, "Mesh.SetTriangles")) return;
    subMeshes_[static_cast<std::size_t>(submesh)] = std::move(tris);
    Changed();
}

std::vector<int> Mesh::GetTriangles(int submesh) const {
    if (submesh < 0 || submesh >= subMeshCount()) {
        Debug::LogError("Mesh.GetTriangles: sub-mesh " + std::to_string(submesh) + " out of range");
        return {};
    }
    return subMeshes_[static_cast<std::size_t>(submesh)];
}

void Mesh::SetIndices(std::vector<int> indices, MeshTopology topology, int submesh) {
    if (topology == MeshTopology::Triangles) {
        SetTriangles(std::move(indices), submesh);
        return;
    }
    if (topology == MeshTopology::Quads) {
        if (indices.size() % 4 != 0) {
            Debug::LogError("Mesh.SetIndices: the index count of quads must be a multiple of 4");
            return;
        }
        std::vector<int> tris;
        tris.reserve(indices.size() / 4 * 6);
        // Each quad splits along its first and third corners: 4, 5, 6, 7 becomes 4, 5, 6 and 4, 6,
        // 7, with the winding kept. Range checks are left to SetTriangles.
        for (std::size_t q = 0; q < indices.size(); q += 4)
            for (std::size_t k : {0, 1, 2, 0, 2, 3}) tris.push_back(indices[q + k]);
        SetTriangles(std::move(tris), submesh);
        return;
    }
    Debug::LogError("Mesh.SetIndices: only triangles and quads are drawn");
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = Bounds();
        return;
    }
    // Starting from the first vertex rather than zero keeps the origin out of the box when the
    // mesh does not reach it.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& v : vertices_) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    // No Changed() here, since the draw arrays do not contain the bounds.
    bounds_.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    // Sums the face normals at each vertex, so triangles that share a vertex index shade smoothly.
    // Vertices at the same position under different indices stay separate and keep a hard edge.
    std::vector<Vector3> n(vertices_.size(), Vector3::zero());
    for (const auto& s : subMeshes_)
        for (std::size_t t = 0; t + 2 < s.size(); t += 3) {
            const auto a = static_cast<std::size_t>(s[t]), b = static_cast<std::size_t>(s[t + 1]),
                       c = static_cast<std::size_t>(s[t + 2]);
            // Skips triangles left over from a longer vertex list. A negative index would turn
            // into a huge size_t and be caught here too.
            if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
            // Unnormalised: the cross product's length weighs by area.
            const Vector3 face = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    for (Vector3& v : n) v = v.normalized();
    normals_ = std::move(n);
    Changed();
}

void Mesh::Clear(bool keepVertexLayout) {
    (void)keepVertexLayout;  // there is no GPU layout to keep
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    uv2_.clear();
    colors_.clear();
    // One empty sub-mesh remains, so SetTriangles with sub-mesh 0 works straight after Clear.
    subMeshes_.assign(1, {});
    bounds_ = Bounds();
    Changed();
}

std::span<const render::MeshVertex> Mesh::drawVertices() const {
    // The returned span points into the cached vector, so a later rebuild may invalidate it.
    if (drawVersion_ != version_) {
        const std::size_t n = vertices_.size();
        drawVertices_.assign(n, render::MeshVertex{});
        // An optional array is used only if it has exactly one entry per vertex. With 4 vertices
        // and 3 uvs, all four vertices keep the default uv.
        const bool hasN = normals_.size() == n, hasUv = uv_.size() == n, hasUv2 = uv2_.size() == n,
                   hasC = colors_.size() == n;
        for (std::size_t i = 0; i < n; ++i) {
            render::MeshVertex& v = drawVertices_[i];
            v.position = vertices_[i];
            if (hasN) v.normal = normals_[i];
            if (hasUv) v.uv = uv_[i];
            if (hasUv2) v.uv2 = uv2_[i];
            if (hasC) v.color = colors_[i];
        }
        drawIndices_.assign(subMeshes_.size(), {});
        for (std::size_t s = 0; s < subMeshes_.size(); ++s) {
            auto& out = drawIndices_[s];
            out.reserve(subMeshes_[s].size());
            bool ok = true;
            for (int i : subMeshes_[s]) {
                // Vertices may have shrunk since the triangles were set.
                if (i < 0 || static_cast<std::size_t>(i) >= n) {
                    ok = false;
                    break;
                }
                out.push_back(static_cast<std::uint32_t>(i));
            }
            // One bad index empties the whole sub-mesh, not just its triangle; the other
            // sub-meshes are still drawn. The error is logged once per rebuild rather than on each
            // draw.
            if (!ok) {
                out.clear();
                Debug::LogError("Mesh '" + name() + "': sub-mesh " + std::to_string(s) +
                                " refers to missing vertices and is not drawn");
            }
        }
        // Marks the arrays as current, so calls until the next change return them as they are.
        drawVersion_ = version_;
    }
    return drawVertices_;
}

// Calls drawVertices for its rebuild, so the indices are current whichever of the two is asked for
// first. A sub-mesh out of range gives an empty span without an error.
std::span<const std::uint32_t> Mesh::drawIndices(int submesh) const {
    (void)drawVertices();
    if (submesh < 0 || submesh >= static_cast<int>(drawIndices_.size())) return {};
    return drawIndices_[static_cast<std::size_t>(submesh)];
}

}  // namespace engine

/*
 * Finds the mesh through the MeshFilter on the same object at each call, so a swapped mesh shows
 * at once. Both the bounds and the drawing place it with the transform's current matrix; without a
 * mesh nothing is drawn.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Draw.h"
#include "engine/render/MeshFilter.h"

namespace engine {

VELOR_COMPONENT(MeshRenderer)

Mesh* MeshRenderer::FilterMesh() const {
    const MeshFilter* filter = GetComponent<MeshFilter>();
    return filter ? filter->sharedMesh() : nullptr;
}

Bounds MeshRenderer::bounds() const {
    const Mesh* mesh = FilterMesh();
    const Bounds local = mesh ? mesh->bounds() : Bounds();
    return TransformBounds(local, transform()->localToWorldMatrix());
}

void MeshRenderer::Render(const render::ViewState& view) {
    if (const Mesh* mesh = FilterMesh()) DrawMesh(*mesh, transform()->localToWorldMatrix(), *this, view);
}

void MeshRenderer::DrawMesh(const Mesh& mesh, const Matrix4x4& model, const Renderer& materials,
                            const render::ViewState& view) {
    const int subs = mesh.subMeshCount();
    if (subs == 0 || mesh.vertexCount() == 0) return;
    const auto vertices = mesh.drawVertices();
    // With 2 sub-meshes and 3 materials there are 3 slots, and slot 2 draws sub-mesh min(2, 1) = 1
    // again. The early return above keeps subs - 1 from going below zero.
    const int slots = std::max(subs, materials.materialCount());
    for (int i = 0; i < slots; ++i) {
        const Material* m = materials.GetMaterialForDraw(i);
        if (!m) continue;
        const auto indices = mesh.drawIndices(std::min(i, subs - 1));
        if (indices.empty()) continue;
        render::Draw(vertices, indices, model, *m, view);
    }
}

}  // namespace engine

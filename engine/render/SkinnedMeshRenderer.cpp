/*
 * Hands the shared mesh to MeshRenderer::DrawMesh with the object's world matrix, and derives
 * world bounds from a local box.
 */
#include "engine/render/SkinnedMeshRenderer.h"

#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

VELOR_COMPONENT(SkinnedMeshRenderer)

Bounds SkinnedMeshRenderer::localBounds() const {
    // An explicitly set box also outlives a later change of mesh.
    if (hasLocalBounds_) return localBounds_;
    return sharedMesh_ ? sharedMesh_->bounds() : Bounds();
}

Bounds SkinnedMeshRenderer::bounds() const { return TransformBounds(localBounds(), transform()->localToWorldMatrix()); }

void SkinnedMeshRenderer::Render(const render::ViewState& view) {
    if (const Mesh* mesh = sharedMesh_.get())
        MeshRenderer::DrawMesh(*mesh, transform()->localToWorldMatrix(), *this, view);
}

}  // namespace engine

#pragma once
// Draws the mesh of the object's MeshFilter: sub-mesh i with material i.
// Extra materials draw the last sub-mesh again (a second pass over it);
// sub-meshes without a material are not drawn.
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

class MeshRenderer : public Renderer {
public:
    Bounds bounds() const override;
    void Render(const render::ViewState& view) override;

    // Draws `mesh` under `model` with `materials` by the rule above (shared
    // with SkinnedMeshRenderer).
    static void DrawMesh(const Mesh& mesh, const Matrix4x4& model, const Renderer& materials,
                         const render::ViewState& view);

private:
    Mesh* FilterMesh() const;
};

}  // namespace engine

#pragma once
// A mesh renderer for rigged meshes. There is no skinning here: the shared
// mesh is drawn as it is (bind pose) under the object's transform, which is
// all the 2D content needs; bones are left to the skeleton runtime.
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

template <typename H>
class FieldTable;

class SkinnedMeshRenderer : public Renderer {
public:
    Mesh* sharedMesh() const { return sharedMesh_.get(); }
    void set_sharedMesh(Ref<Mesh> mesh) { sharedMesh_ = std::move(mesh); }

    // Local box used for culling; the mesh's bounds until one is set.
    Bounds localBounds() const;
    void set_localBounds(const Bounds& b) {
        localBounds_ = b;
        hasLocalBounds_ = true;
    }

    Bounds bounds() const override;
    void Render(const render::ViewState& view) override;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Renderer::DeclareFields(f);
        f.Add("sharedMesh", &SkinnedMeshRenderer::sharedMesh_, &SkinnedMeshRenderer::set_sharedMesh);
    }

private:
    Ref<Mesh> sharedMesh_;
    Bounds localBounds_;
    bool hasLocalBounds_ = false;
};

}  // namespace engine

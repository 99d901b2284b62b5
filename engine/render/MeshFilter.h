#pragma once
// Hands a mesh to the object's MeshRenderer.
#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace engine {

template <typename H>
class FieldTable;

class MeshFilter : public Component {
public:
    // The mesh asset as given, shared with whoever else uses it.
    Mesh* sharedMesh() const { return sharedMesh_.get(); }
    void set_sharedMesh(Ref<Mesh> mesh) {
        sharedMesh_ = std::move(mesh);
        instanced_ = false;
    }
    // This filter's own copy, made from the shared mesh on first access (an
    // empty mesh when there is none) and then used as the shared one too.
    Mesh* mesh();
    void set_mesh(Ref<Mesh> mesh) { set_sharedMesh(std::move(mesh)); }

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("sharedMesh", &MeshFilter::sharedMesh_, &MeshFilter::set_sharedMesh);
    }

private:
    Ref<Mesh> sharedMesh_;
    bool instanced_ = false;
};

}  // namespace engine

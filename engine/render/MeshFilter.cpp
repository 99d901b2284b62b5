/*
 * Gives a filter its own mesh on demand.
 */
#include "engine/render/MeshFilter.h"

#include "engine/core/FieldTable.h"

namespace engine {

VELOR_COMPONENT(MeshFilter)

Mesh* MeshFilter::mesh() {
    // A destroyed mesh reads as null here, so a new empty one takes its place.
    if (!instanced_ || !sharedMesh_) {
        Mesh* copy = sharedMesh_ ? Mesh::Clone(*sharedMesh_) : Asset::Create<Mesh>();
        copy->set_name((sharedMesh_ ? sharedMesh_->name() : std::string()) + " Instance");
        sharedMesh_ = copy;
        instanced_ = true;
    }
    return sharedMesh_.get();
}

}  // namespace engine

/*
 * Turns a posed skeleton into flat triangle arrays in draw order, treating region quads and free
 * meshes alike, and starts a new run when the material changes. Runs are back-to-back ranges of
 * one index list, and the indices count from the start of the shared vertex arrays. The arrays
 * hold one build at a time, so they must be read before the next.
 */
#include "engine/skeleton/SkeletonMesh.h"

namespace engine::skeleton {

void SkeletonMesh::Build(const Skeleton& skeleton, float zSpacing, const Color& tint) {
    positions.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
    runs.clear();
    static constexpr int kQuad[6] = {0, 1, 2, 2, 3, 0};
    const Color skeletonColor = tint * skeleton.color;
    float z = 0;
    for (const Slot* slot : skeleton.drawOrder()) {
        const Attachment* a = slot->attachment().get();
        if (!a) continue;
        const Color color = skeletonColor * slot->color * a->color;
        // An invisible slot adds no geometry but keeps its depth step, so fading one out does not
        // move the later ones. With zSpacing 0.1 and the second of three slots hidden, the third
        // still sits at -0.2. A slot without an attachment takes no step.
        if (color.a <= 0) {
            z -= zSpacing;
            continue;
        }
        const int base = static_cast<int>(positions.size());
        const int* tris;
        int triCount;
        const float* uv;
        int vertexCount;
        if (a->type() == AttachmentType::Region) {
            const auto* r = static_cast<const RegionAttachment*>(a);
            world_.resize(8);
            r->ComputeWorldVertices(*slot->bone(), world_.data());
            uv = r->uvs.data();
            vertexCount = 4;
            tris = kQuad;
            triCount = 6;
        } else {
            const auto* m = static_cast<const MeshAttachment*>(a);
            vertexCount = m->vertexCount();
            // Checked before anything is pushed, because the loop below reads two floats of uv per
            // vertex.
            if (vertexCount == 0 || static_cast<int>(m->uvs.size()) < vertexCount * 2) continue;
            world_.resize(static_cast<std::size_t>(vertexCount) * 2);
            m->ComputeWorldVertices(*slot, world_.data());
            uv = m->uvs.data();
            tris = m->triangles.data();
            triCount = static_cast<int>(m->triangles.size());
        }
        for (int v = 0; v < vertexCount; ++v) {
            positions.push_back({world_[v * 2], world_[v * 2 + 1], z});
            uvs.push_back({uv[v * 2], uv[v * 2 + 1]});
            colors.push_back(color);
        }
        Material* material = a->material();
        // Only neighbours merge, which keeps the draw order: materials A, A, B, A give three runs.
        if (runs.empty() || runs.back().material != material)
            runs.push_back({material, static_cast<int>(indices.size()), 0});
        // A quad that follows four vertices has base 4 and becomes 4, 5, 6, 6, 7, 4.
        for (int i = 0; i < triCount; ++i) indices.push_back(base + tris[i]);
        runs.back().indexCount += triCount;
        z -= zSpacing;
    }
}

}  // namespace engine::skeleton

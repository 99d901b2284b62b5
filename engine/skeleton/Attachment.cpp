/*
 * Places attachments in the world and ties them to atlas regions. Setting a region copies its
 * texture rectangle into the attachment and maps the picture's points into the page. A quad also
 * bakes its placement and trim into four bone-space corners, so drawing needs only the bone
 * transform. A mesh keeps its vertices as given and either moves them with the slot's bone or
 * blends several bones. Because these values are copies, later changes to a region or to placement
 * fields show only after the matching update is called.
 */
#include "engine/skeleton/Attachment.h"

#include <cmath>

#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

namespace {
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
}

// ---------------------------------------------------------------- region

std::shared_ptr<Attachment> RegionAttachment::Copy() const { return std::make_shared<RegionAttachment>(*this); }

// The corner order has to match that of the positions in UpdateOffset, or the picture would appear
// turned or mirrored on the quad.
void RegionAttachment::SetUVs(float u, float v, float u2, float v2, bool rotate) {
    static constexpr float corners[8] = {0, 0, 0, 1, 1, 1, 1, 0};  // BL, TL, TR, BR of the picture
    for (int i = 0; i < 4; ++i)
        MapRegionUV(u, v, u2, v2, rotate, corners[i * 2], corners[i * 2 + 1], uvs[i * 2], uvs[i * 2 + 1]);
}

void RegionAttachment::SetRegion(std::shared_ptr<AtlasRegion> region, bool updateOffset) {
    region_ = std::move(region);
    // Clearing the region leaves the previous UVs, trim and corners in place; only the region, and
    // with it the material, is gone.
    if (!region_) return;
    SetUVs(region_->u, region_->v, region_->u2, region_->v2, region_->rotate);
    regionOffsetX = region_->offsetX;
    regionOffsetY = region_->offsetY;
    regionWidth = static_cast<float>(region_->width);
    regionHeight = static_cast<float>(region_->height);
    regionOriginalWidth = static_cast<float>(region_->originalWidth);
    regionOriginalHeight = static_cast<float>(region_->originalHeight);
    // A region without an original size counts as untrimmed on that axis, which also keeps the
    // division in UpdateOffset meaningful.
    if (regionOriginalWidth <= 0) regionOriginalWidth = regionWidth;
    if (regionOriginalHeight <= 0) regionOriginalHeight = regionHeight;
    if (updateOffset) UpdateOffset();
}

void RegionAttachment::UpdateOffset() {
    // Without a trimmed region the picture fills the attachment's rectangle.
    const float ow = regionOriginalWidth > 0 ? regionOriginalWidth : 1.0f;
    const float oh = regionOriginalHeight > 0 ? regionOriginalHeight : 1.0f;
    const float rw = regionOriginalWidth > 0 ? regionWidth : 1.0f;
    const float rh = regionOriginalHeight > 0 ? regionHeight : 1.0f;
    const float ox = regionOriginalWidth > 0 ? regionOffsetX : 0.0f;
    const float oy = regionOriginalHeight > 0 ? regionOffsetY : 0.0f;
    // Skeleton units per original pixel. For a 100 x 50 attachment at scale 1, with a 200 x 100
    // original trimmed to 120 x 80 at offset (20, 10), both factors are 0.5 and the corners run
    // from (-40, -20) to (20, 20). The trimmed part thus stays where it was in the full picture.
    const float sx = width / ow * scaleX;
    const float sy = height / oh * scaleY;
    const float x1 = -width / 2 * scaleX + ox * sx;
    const float y1 = -height / 2 * scaleY + oy * sy;
    const float x2 = x1 + rw * sx;
    const float y2 = y1 + rh * sy;
    const float cosr = std::cos(rotation * kDegRad);
    const float sinr = std::sin(rotation * kDegRad);
    const float pts[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    for (int i = 0; i < 4; ++i) {
        const float px = pts[i * 2], py = pts[i * 2 + 1];
        // The corners are already scaled around the centre, so they are turned first and moved
        // last; moving first would swing the quad around the bone's origin.
        offset[i * 2] = px * cosr - py * sinr + x;
        offset[i * 2 + 1] = px * sinr + py * cosr + y;
    }
}

// Reads the baked corners, so UpdateOffset must have run since the last placement change. The
// stride counts floats, which lets positions be written into interleaved vertices; the last write
// is at off + 3 * stride + 1.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out, int off, int stride) const {
    for (int i = 0; i < 4; ++i) {
        const float lx = offset[i * 2], ly = offset[i * 2 + 1];
        out[off] = bone.a * lx + bone.b * ly + bone.worldX;
        out[off + 1] = bone.c * lx + bone.d * ly + bone.worldY;
        off += stride;
    }
}

// ---------------------------------------------------------------- mesh

std::shared_ptr<Attachment> MeshAttachment::Copy() const { return std::make_shared<MeshAttachment>(*this); }

// The geometry is copied, so later edits to the parent's arrays do not reach this mesh until it is
// linked again. A null parent only removes the link and keeps the geometry already held.
void MeshAttachment::set_parentMesh(std::shared_ptr<MeshAttachment> parent) {
    parentMesh_ = std::move(parent);
    if (!parentMesh_) return;
    bones = parentMesh_->bones;
    vertices = parentMesh_->vertices;
    worldVerticesLength = parentMesh_->worldVerticesLength;
    triangles = parentMesh_->triangles;
    edges = parentMesh_->edges;
    hullLength = parentMesh_->hullLength;
    regionUVs = parentMesh_->regionUVs;
    // The parent's size is taken only when both sides are zero, so a size set beforehand survives
    // linking.
    if (width == 0 && height == 0) {
        width = parentMesh_->width;
        height = parentMesh_->height;
    }
    // The region UVs were just replaced, so the page UVs have to be mapped again through this
    // mesh's own region.
    UpdateUVs();
}

// The region fields are copied before linking because set_parentMesh maps the UVs with them. A
// mesh without a parent becomes the parent itself through shared_from_this, so it must already be
// owned by a shared_ptr.
std::shared_ptr<MeshAttachment> MeshAttachment::NewLinkedMesh() const {
    auto mesh = std::make_shared<MeshAttachment>(name_);
    mesh->path_ = path_;
    mesh->color = color;
    mesh->region_ = region_;
    mesh->regionU = regionU;
    mesh->regionV = regionV;
    mesh->regionU2 = regionU2;
    mesh->regionV2 = regionV2;
    mesh->regionRotate = regionRotate;
    mesh->width = width;
    mesh->height = height;
    // Linked to the geometry's owner, so chains stay one level deep.
    mesh->set_parentMesh(parentMesh_ ? parentMesh_
                                     : std::static_pointer_cast<MeshAttachment>(
                                           std::const_pointer_cast<Attachment>(shared_from_this())));
    return mesh;
}

void MeshAttachment::SetRegion(std::shared_ptr<AtlasRegion> region, bool updateUVs) {
    region_ = std::move(region);
    if (!region_) return;
    regionU = region_->u;
    regionV = region_->v;
    regionU2 = region_->u2;
    regionV2 = region_->v2;
    regionRotate = region_->rotate;
    if (updateUVs) UpdateUVs();
}

// With u 0.25 to 0.5 and v 0.75 down to v2 0.5, the point (0.5, 1) maps to (0.375, 0.75), or to
// (0.25, 0.625) when rotated. Mapping always starts from regionUVs, so repeated calls do not
// accumulate.
void MeshAttachment::UpdateUVs() {
    uvs.resize(regionUVs.size());
    for (std::size_t i = 0; i + 1 < regionUVs.size(); i += 2)
        MapRegionUV(regionU, regionV, regionU2, regionV2, regionRotate, regionUVs[i], regionUVs[i + 1], uvs[i],
                    uvs[i + 1]);
}

void MeshAttachment::ComputeWorldVertices(const Slot& slot, float* out, int off, int stride) const {
    const int count = vertexCount();
    if (bones.empty()) {
        const Bone& bone = *slot.bone();
        // Stops early when there are fewer positions than the vertex count asks for; the remaining
        // output is left untouched.
        for (int v = 0; v < count && v * 2 + 1 < static_cast<int>(vertices.size()); ++v) {
            const float lx = vertices[v * 2], ly = vertices[v * 2 + 1];
            out[off] = bone.a * lx + bone.b * ly + bone.worldX;
            out[off + 1] = bone.c * lx + bone.d * ly + bone.worldY;
            off += stride;
        }
        return;
    }
    const auto& skeletonBones = slot.skeleton().bones();
    const int boneCount = static_cast<int>(skeletonBones.size());
    // Two cursors walk the packed lists together: b over bone counts and indices, f over x, y,
    // weight triples. With bones {2, 0, 3, 1, 0}, vertex 0 blends bones 0 and 3 using the first
    // six floats, and vertex 1 uses bone 0 with the next three.
    std::size_t b = 0, f = 0;
    for (int v = 0; v < count; ++v) {
        float wx = 0, wy = 0;
        if (b < bones.size()) {
            int n = bones[b++];
            for (; n > 0 && b < bones.size() && f + 2 < vertices.size(); --n, ++b, f += 3) {
                const int bi = bones[b];
                // An index outside the skeleton adds nothing, but continue still advances both
                // cursors, so the following entries stay aligned.
                if (bi < 0 || bi >= boneCount) continue;
                const Bone& bone = *skeletonBones[bi];
                const float lx = vertices[f], ly = vertices[f + 1], w = vertices[f + 2];
                // Weights are used as given, without normalising. A sum below 1 pulls the vertex
                // towards the world origin, and a vertex with no bones lands on it.
                wx += (bone.a * lx + bone.b * ly + bone.worldX) * w;
                wy += (bone.c * lx + bone.d * ly + bone.worldY) * w;
            }
        }
        out[off] = wx;
        out[off + 1] = wy;
        off += stride;
    }
}

// ---------------------------------------------------------------- tools

std::shared_ptr<Attachment> GetRemappedClone(const Attachment& attachment, std::shared_ptr<AtlasRegion> region,
                                             bool cloneMeshAsLinked, bool useOriginalRegionSize, float scale) {
    if (attachment.type() == AttachmentType::Region) {
        auto copy = std::static_pointer_cast<RegionAttachment>(attachment.Copy());
        // The corners wait until the size below is settled, so they are computed just once.
        copy->SetRegion(region, false);
        if (!useOriginalRegionSize && region) {
            // At the default scale of 0.01, a 200 x 100 region becomes 2 x 1 skeleton units.
            copy->width = static_cast<float>(region->width) * scale;
            copy->height = static_cast<float>(region->height) * scale;
        }
        copy->UpdateOffset();
        return copy;
    }
    if (attachment.type() == AttachmentType::Mesh) {
        const auto& mesh = static_cast<const MeshAttachment&>(attachment);
        std::shared_ptr<MeshAttachment> copy =
            cloneMeshAsLinked ? mesh.NewLinkedMesh() : std::static_pointer_cast<MeshAttachment>(mesh.Copy());
        // Maps the copy's UVs into the new region, replacing those inherited from the source mesh.
        // A null region keeps the inherited UVs.
        copy->SetRegion(std::move(region), true);
        return copy;
    }
    return attachment.Copy();
}

Material* GetMaterial(const Attachment* attachment) { return attachment ? attachment->material() : nullptr; }

}  // namespace engine::skeleton

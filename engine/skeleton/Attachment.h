#pragma once
// What a slot shows: a textured quad (RegionAttachment) or a textured
// triangle mesh (MeshAttachment), both cut from an atlas region.
//
// Corner and vertex positions are in the slot's bone space (a weighted mesh:
// in the spaces of its bones, blended); ComputeWorldVertices maps them
// through the bones' world transforms. Texture coordinates follow the
// renderer (v up); see Atlas.h for rotated regions.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/math/Color.h"
#include "engine/skeleton/Atlas.h"

namespace engine::skeleton {

class Bone;
class Slot;

enum class AttachmentType { Region = 0, Mesh = 1 };

class Attachment : public std::enable_shared_from_this<Attachment> {
public:
    virtual ~Attachment() = default;
    explicit Attachment(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    virtual AttachmentType type() const = 0;
    // An independent copy (for a mesh: a copy of its own data, linked
    // meshes stay linked to the same parent).
    virtual std::shared_ptr<Attachment> Copy() const = 0;

    // The region drawn and its page's material (null without one).
    const std::shared_ptr<AtlasRegion>& region() const { return region_; }
    Material* material() const { return region_ && region_->page ? region_->page->material() : nullptr; }

    const std::string& path() const { return path_; }
    void set_path(std::string p) { path_ = std::move(p); }
    Color color = Color::white();

protected:
    std::string name_;
    std::string path_;
    std::shared_ptr<AtlasRegion> region_;
};

class RegionAttachment final : public Attachment {
public:
    explicit RegionAttachment(std::string name) : Attachment(std::move(name)) {}
    AttachmentType type() const override { return AttachmentType::Region; }
    std::shared_ptr<Attachment> Copy() const override;

    // Placement in the bone: centre, turn (degrees), scale and size in
    // skeleton units.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 32, height = 32;

    // Corner positions in bone space, (x, y) for the bottom-left, top-left,
    // top-right and bottom-right corners.
    std::array<float, 8> offset{};
    // Texture coordinates of the same corners.
    std::array<float, 8> uvs{};

    // The picture's trimmed placement inside its original (UpdateOffset).
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;

    // Draws `region`: its UVs and trim; with updateOffset the corners too.
    void SetRegion(std::shared_ptr<AtlasRegion> region, bool updateOffset = true);
    void SetUVs(float u, float v, float u2, float v2, bool rotate);
    // The corners from the placement fields and the region's trim.
    void UpdateOffset();
    // 4 world positions (x, y) into out[offset], out[offset + stride]...
    void ComputeWorldVertices(const Bone& bone, float* out, int offset = 0, int stride = 2) const;
};

class MeshAttachment final : public Attachment {
public:
    explicit MeshAttachment(std::string name) : Attachment(std::move(name)) {}
    AttachmentType type() const override { return AttachmentType::Mesh; }
    std::shared_ptr<Attachment> Copy() const override;

    // Empty for an unweighted mesh (vertices: x, y in the slot's bone).
    // Weighted: per vertex, the number of bones then their indices in the
    // skeleton; vertices then hold x, y, weight per bone.
    std::vector<int> bones;
    std::vector<float> vertices;
    // Twice the vertex count.
    int worldVerticesLength = 0;
    std::vector<int> triangles;
    // Pairs of hull and inner-edge vertex indices (for tools).
    std::vector<int> edges;
    // Vertices of the outer hull (the first hullLength / 2 vertices).
    int hullLength = 0;
    // Texture coordinates in the upright picture, (0, 0) bottom-left to
    // (1, 1) top-right; uvs are the same mapped into the page (UpdateUVs).
    std::vector<float> regionUVs;
    std::vector<float> uvs;
    float regionU = 0, regionV = 1, regionU2 = 1, regionV2 = 0;
    bool regionRotate = false;
    float width = 0, height = 0;

    int vertexCount() const { return worldVerticesLength / 2; }
    bool weighted() const { return !bones.empty(); }

    // The mesh whose geometry a linked mesh uses (null for a plain mesh).
    const std::shared_ptr<MeshAttachment>& parentMesh() const { return parentMesh_; }
    // Takes the parent's geometry (bones, vertices, triangles, edges, hull,
    // region UVs) and keeps its own region.
    void set_parentMesh(std::shared_ptr<MeshAttachment> parent);
    // A mesh linked to this one's geometry (to its parent's when linked),
    // with this one's region, colour and path.
    std::shared_ptr<MeshAttachment> NewLinkedMesh() const;

    void SetRegion(std::shared_ptr<AtlasRegion> region, bool updateUVs = true);
    void UpdateUVs();
    // World positions of the vertices, worldVerticesLength floats in all.
    void ComputeWorldVertices(const Slot& slot, float* out, int offset = 0, int stride = 2) const;

private:
    std::shared_ptr<MeshAttachment> parentMesh_;
};

// Maps (px, py) of the upright picture ((0, 0) bottom-left, (1, 1) top-right)
// into the page rectangle u, v, u2, v2 (rotated: turned a quarter
// counter-clockwise).
inline void MapRegionUV(float u, float v, float u2, float v2, bool rotate, float px, float py, float& outU,
                        float& outV) {
    if (rotate) {
        outU = u + (1.0f - py) * (u2 - u);
        outV = v2 + px * (v - v2);
    } else {
        outU = u + px * (u2 - u);
        outV = v2 + py * (v - v2);
    }
}

// A copy of `attachment` drawn from `region` (a changed picture in the same
// place): regions keep their size when useOriginalRegionSize, else take the
// region's size x scale; meshes are linked copies when cloneMeshAsLinked.
std::shared_ptr<Attachment> GetRemappedClone(const Attachment& attachment, std::shared_ptr<AtlasRegion> region,
                                             bool cloneMeshAsLinked = true, bool useOriginalRegionSize = false,
                                             float scale = 0.01f);
// The material that draws the attachment (null when it has none).
Material* GetMaterial(const Attachment* attachment);

}  // namespace engine::skeleton

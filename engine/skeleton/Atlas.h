#pragma once
// A texture atlas: pages (one picture each) cut into named regions. The
// description is JSON (docs/formats.md, "Skeletons"); the pictures are
// bound to the pages by the atlas asset through its materials.
//
// Texture coordinates follow the renderer: v grows upwards. A region's
// (u, v) is its top-left corner in the page, (u2, v2) its bottom-right, so
// a whole page is (0, 1)-(1, 0). A rotated region was packed turned a
// quarter turn counter-clockwise: the picture's top edge runs up the packed
// rectangle's left side; width and height are the picture's own (upright)
// size, the packed rectangle is height x width.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/image/TextureFormat.h"

namespace engine::skeleton {

struct AtlasPage {
    std::string name;
    int width = 0;
    int height = 0;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Clamp;
    // What draws the page: its material (texture as "_MainTex").
    Ref<Material> rendererObject;

    Material* material() const { return rendererObject.get(); }
    Texture* texture() const { return rendererObject ? rendererObject->mainTexture() : nullptr; }

    // A page drawn by `material`, sized after its main texture.
    static std::shared_ptr<AtlasPage> FromMaterial(Material* material);
};

struct AtlasRegion {
    std::string name;
    std::shared_ptr<AtlasPage> page;
    // Packed rectangle in page pixels, y down from the page's top.
    int x = 0;
    int y = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    bool rotate = false;
    // The picture as packed (trimmed, upright) and as authored.
    int width = 0;
    int height = 0;
    int originalWidth = 0;
    int originalHeight = 0;
    // Where the trimmed picture's bottom-left corner sits in the original.
    float offsetX = 0;
    float offsetY = 0;
    // Frame number of sequences ("walk_0", "walk_1"), -1 for none.
    int index = -1;

    // The packed rectangle's size in the page.
    int packedWidth() const { return rotate ? height : width; }
    int packedHeight() const { return rotate ? width : height; }
    // Recomputes u, v, u2, v2 from x, y, the packed size and the page size.
    void UpdateUVs();
};

class Atlas {
public:
    Atlas() = default;

    // Null (with an error naming `fileName`) for a malformed description.
    static std::shared_ptr<Atlas> FromJson(std::string_view text, const std::string& fileName);

    const std::vector<std::shared_ptr<AtlasPage>>& pages() const { return pages_; }
    const std::vector<std::shared_ptr<AtlasRegion>>& regions() const { return regions_; }
    std::vector<std::shared_ptr<AtlasPage>>& pages() { return pages_; }
    std::vector<std::shared_ptr<AtlasRegion>>& regions() { return regions_; }

    // The first region of that name, or null.
    std::shared_ptr<AtlasRegion> FindRegion(std::string_view name) const;

private:
    std::vector<std::shared_ptr<AtlasPage>> pages_;
    std::vector<std::shared_ptr<AtlasRegion>> regions_;
};

}  // namespace engine::skeleton

/*
 * Builds an atlas from a JSON description and works out where its regions lie in texture space.
 * FromJson reads a page first and then that page's regions, so a region can be checked against the
 * page's size and can share the page object. UpdateUVs turns the pixel rectangle into texture
 * coordinates, which attachments copy when a region is set on them. A page can also be made from a
 * material alone, without a description.
 */
#include "engine/skeleton/Atlas.h"

#include <stdexcept>

#include "engine/assets/ObjectDocument.h"
#include "engine/log/Debug.h"
#include "engine/skeleton/JsonRead.h"

namespace engine::skeleton {

// A null material still gives a page, with an empty name and size 0 x 0. A material without a main
// texture gives a named page of size 0 x 0.
std::shared_ptr<AtlasPage> AtlasPage::FromMaterial(Material* material) {
    auto page = std::make_shared<AtlasPage>();
    page->rendererObject = material;
    if (material) {
        page->name = material->name();
        if (Texture* t = material->mainTexture()) {
            page->width = t->width();
            page->height = t->height();
        }
    }
    return page;
}

// The y flip turns the top-down pixel row into an upward v. On a 256 x 128 page, a rotated 32 x 16
// picture at (64, 32) is packed as 16 x 32, giving u 0.25, u2 0.3125, v 0.75 and v2 0.5. Call it
// again after changing the position, size, rotate flag or page.
void AtlasRegion::UpdateUVs() {
    // Without a page or a positive size the divisor is 1, which avoids a null access and a
    // division by zero.
    const float pw = page && page->width > 0 ? static_cast<float>(page->width) : 1.0f;
    const float ph = page && page->height > 0 ? static_cast<float>(page->height) : 1.0f;
    u = static_cast<float>(x) / pw;
    u2 = static_cast<float>(x + packedWidth()) / pw;
    v = 1.0f - static_cast<float>(y) / ph;
    v2 = 1.0f - static_cast<float>(y + packedHeight()) / ph;
}

// A linear scan in list order, so among duplicate names the region listed first wins. The result
// shares ownership: the region, and the page it points to, can outlive the atlas.
std::shared_ptr<AtlasRegion> Atlas::FindRegion(std::string_view name) const {
    for (const auto& r : regions_)
        if (r->name == name) return r;
    return nullptr;
}

std::shared_ptr<Atlas> Atlas::FromJson(std::string_view text, const std::string& fileName) {
    const std::optional<Json> doc = ObjectDocument::Parse(text, fileName);
    if (!doc) return nullptr;
    try {
        json::Reader in(fileName);
        auto atlas = std::make_shared<Atlas>();
        const Json& pages = in.Array(*doc, "pages", "atlas");
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const Json& pj = pages[p];
            const std::string where = "pages[" + std::to_string(p) + "]";
            in.Object(pj, where);
            auto page = std::make_shared<AtlasPage>();
            page->name = in.String(pj, "name", where);
            const Vector2Int size = in.IntPair(pj, "size", where);
            if (size.x <= 0 || size.y <= 0) in.Fail(where + ".size: must be positive");
            page->width = size.x;
            page->height = size.y;
            const std::string filter = in.String(pj, "filter", where, "Linear");
            if (filter == "Linear") page->filter = FilterMode::Bilinear;
            else if (filter == "Nearest") page->filter = FilterMode::Point;
            else in.Fail(where + ".filter: \"Linear\" or \"Nearest\" expected");
            const std::string wrap = in.String(pj, "wrap", where, "Clamp");
            if (wrap == "Clamp") page->wrap = TextureWrapMode::Clamp;
            else if (wrap == "Repeat") page->wrap = TextureWrapMode::Repeat;
            else in.Fail(where + ".wrap: \"Clamp\" or \"Repeat\" expected");
            atlas->pages_.push_back(page);

            const Json& regions = in.Array(pj, "regions", where, true);
            for (std::size_t r = 0; r < regions.size(); ++r) {
                const Json& rj = regions[r];
                const std::string rw = where + ".regions[" + std::to_string(r) + "]";
                in.Object(rj, rw);
                auto region = std::make_shared<AtlasRegion>();
                region->name = in.String(rj, "name", rw);
                region->page = page;
                const Vector2Int xy = in.IntPair(rj, "xy", rw);
                const Vector2Int sz = in.IntPair(rj, "size", rw);
                region->x = xy.x;
                region->y = xy.y;
                region->width = sz.x;
                region->height = sz.y;
                // Needed before the bounds check below, because packedWidth and packedHeight swap
                // the sides of a rotated region.
                region->rotate = in.Bool(rj, "rotate", rw, false);
                if (sz.x <= 0 || sz.y <= 0) in.Fail(rw + ".size: must be positive");
                if (xy.x < 0 || xy.y < 0 || xy.x + region->packedWidth() > page->width ||
                    xy.y + region->packedHeight() > page->height)
                    in.Fail(rw + ": outside its page");
                // An untrimmed picture can leave out orig and offset: the original then equals the
                // packed picture, with no shift.
                const Vector2Int orig = rj.contains("orig") ? in.IntPair(rj, "orig", rw) : sz;
                region->originalWidth = orig.x;
                region->originalHeight = orig.y;
                const Vector2 offset = rj.contains("offset") ? in.FloatPair(rj, "offset", rw) : Vector2{0, 0};
                region->offsetX = offset.x;
                region->offsetY = offset.y;
                region->index = in.Int(rj, "index", rw, -1);
                // Comes after page, position, size and rotate are filled in, since the result
                // depends on all of them.
                region->UpdateUVs();
                atlas->regions_.push_back(region);
            }
        }
        return atlas;
    } catch (const json::ReadError& e) {
        // A read error discards the partly built atlas, so callers get a complete atlas or null.
        Debug::LogError(e.what());
        return nullptr;
    }
}

}  // namespace engine::skeleton

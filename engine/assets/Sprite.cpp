/*
 * Makes sprites, which are checked rectangles of a texture with a pivot and a scale. Create
 * refuses bad input with a log line and null, so bounds can divide by the scale without testing
 * it. ImportSprite gets the texture through the request's loader, takes the rectangle and pivot
 * from the picture's settings, and passes them to Create for the same checks.
 */
#include "engine/assets/Sprite.h"

#include <cmath>
#include <string>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

}  // namespace

Sprite::Sprite(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
               SpriteMeshType meshType, Vector4 border)
    : texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit),
      extrude_(extrude),
      meshType_(meshType),
      border_(border) {}

Sprite* Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
                       SpriteMeshType meshType, Vector4 border) {
    if (!texture) {
        Debug::LogError("Sprite::Create: the texture is null or destroyed");
        return nullptr;
    }
    const float w = static_cast<float>(texture->width());
    const float h = static_cast<float>(texture->height());
    // NaN makes every comparison below false and would slip through the range test, so finiteness
    // is settled first.
    const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height);
    // A rectangle may touch the texture's edge but not cross it: in a 64 pixel wide texture, x 32
    // with width 32 passes and width 40 fails, ending at 72.
    if (!finite || rect.width <= 0.0f || rect.height <= 0.0f || rect.x < 0.0f || rect.y < 0.0f ||
        rect.xMax() > w || rect.yMax() > h) {
        Debug::LogError("Sprite::Create: rect " + Describe(rect) + " lies outside texture '" + texture->name() +
                        "' (" + std::to_string(texture->width()) + "x" + std::to_string(texture->height()) + ")");
        return nullptr;
    }
    // Written as a negated test so that NaN fails as well as zero and negative values.
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
        Debug::LogError("Sprite::Create: pixelsPerUnit must be positive, got " + std::to_string(pixelsPerUnit));
        return nullptr;
    }
    // Only finiteness is required; a pivot outside 0 to 1 is allowed and puts the origin outside
    // the picture.
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
        Debug::LogError("Sprite::Create: the pivot is not a finite point");
        return nullptr;
    }
    return Asset::Create<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit, extrude, meshType, border);
}

// Size in world units, with the pivot at the origin. A 200 by 100 rectangle at 100 pixels per unit
// is 2 by 1; pivot (0, 0) puts its centre at (1, 0.5), and pivot (0.5, 0.5) at zero.
Bounds Sprite::bounds() const {
    const Vector3 size(rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_, 0.0f);
    const Vector3 center((0.5f - pivot_.x) * size.x, (0.5f - pivot_.y) * size.y, 0.0f);
    return Bounds(center, size);
}

// Imports the whole picture, or the named entry of its "sprites" list when a part is given. Null
// when the texture does not load, the part is not found or Create refuses the values.
Ref<Asset> ImportSprite(AssetImport& picture) {
    const ImportRequest& r = picture.request();
    Ref<Asset> texAsset = r.load(r.path, "Texture2D", "");
    Ref<Texture2D> tex(dynamic_cast<Texture2D*>(texAsset.get()));
    if (!tex) return nullptr;
    // The picture's import (just above, or earlier through the cache) has
    // reported what is wrong with the settings.
    Json meta = picture.meta(false).value_or(Json::object());
    const float ppu = picture.Setting<float>(meta, "pixelsPerUnit", 100.0f);
    Vector2 pivot = picture.Setting<Vector2>(meta, "pivot", Vector2(0.5f, 0.5f));
    Vector4 border = picture.Setting<Vector4>(meta, "border", Vector4());
    Rect rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
    std::string name = r.displayName;
    // An empty part, or one equal to the picture's own name, means the whole picture, and the list
    // is not searched.
    if (!r.part.empty() && r.part != r.displayName) {
        bool found = false;
        if (auto it = meta.find("sprites"); it != meta.end() && it->is_array())
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Json& s = (*it)[i];
                if (!s.is_object()) continue;
                const auto named = s.find("name");
                // Entries without a string name are passed over; with duplicate names the first
                // one wins.
                if (named == s.end() || !named->is_string() || named->get_ref<const std::string&>() != r.part) continue;
                const std::string where = "sprites[" + std::to_string(i) + "]";
                // The current values serve as defaults: an entry without a pivot or border takes
                // the picture's, and one without a rect covers the whole texture.
                rect = picture.Setting<Rect>(s, "rect", rect, where);
                pivot = picture.Setting<Vector2>(s, "pivot", pivot, where);
                border = picture.Setting<Vector4>(s, "border", border, where);
                found = true;
                break;
            }
        if (!found) {
            Debug::LogError(r.path + ": no sprite named '" + r.part + "'");
            return nullptr;
        }
        name = r.part;
    }
    Sprite* sprite = Sprite::Create(tex, rect, pivot, ppu, 0, SpriteMeshType::Tight, border);
    if (sprite) sprite->set_name(name);
    return sprite;
}

}  // namespace engine

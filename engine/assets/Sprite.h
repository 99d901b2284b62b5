#pragma once
// A rectangle of a texture drawn as a 2D image, with a pivot and a size in
// world units (pixelsPerUnit texture pixels make one unit).
#include <cstdint>

#include "engine/assets/Texture2D.h"
#include "engine/core/Asset.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Bounds.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace engine {

class AssetImport;

enum class SpriteMeshType { FullRect, Tight };
VELOR_ENUM_NAMES(SpriteMeshType, "SpriteMeshType", {"FullRect", SpriteMeshType::FullRect},
                 {"Tight", SpriteMeshType::Tight})

// Where an authored sprite's pivot sits (Custom: its own pivot value).
enum class SpriteAlignment {
    Center = 0,
    TopLeft = 1,
    TopCenter = 2,
    TopRight = 3,
    LeftCenter = 4,
    RightCenter = 5,
    BottomLeft = 6,
    BottomCenter = 7,
    BottomRight = 8,
    Custom = 9
};
VELOR_ENUM_NAMES(SpriteAlignment, "SpriteAlignment", {"Center", SpriteAlignment::Center},
                 {"TopLeft", SpriteAlignment::TopLeft}, {"TopCenter", SpriteAlignment::TopCenter},
                 {"TopRight", SpriteAlignment::TopRight}, {"LeftCenter", SpriteAlignment::LeftCenter},
                 {"RightCenter", SpriteAlignment::RightCenter}, {"BottomLeft", SpriteAlignment::BottomLeft},
                 {"BottomCenter", SpriteAlignment::BottomCenter}, {"BottomRight", SpriteAlignment::BottomRight},
                 {"Custom", SpriteAlignment::Custom})

class Sprite : public Asset {
public:
    // rect is in texture pixels (origin bottom-left) and must lie inside the
    // texture; pivot is normalised (0, 0 bottom-left .. 1, 1 top-right);
    // border is left, bottom, right, top in pixels. Logs an error and
    // returns null on bad arguments.
    static Sprite* Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100.0f,
                          std::uint32_t extrude = 0, SpriteMeshType meshType = SpriteMeshType::Tight,
                          Vector4 border = {});

    std::string_view GetTypeName() const override { return "Sprite"; }
    // A sprite comes from a picture file, whose own type is Texture2D: a
    // field of type Ref<Sprite> asks for this type, so a plain path loads
    // the sprite.
    static constexpr std::string_view kRequestedAs = "Sprite";

    // Null once the texture was destroyed.
    Texture2D* texture() const { return texture_.get(); }
    Rect rect() const { return rect_; }
    // In pixels from the rect's bottom-left corner.
    Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    Vector4 border() const { return border_; }
    std::uint32_t extrude() const { return extrude_; }
    SpriteMeshType meshType() const { return meshType_; }
    // In local world units around the pivot; flat in z.
    Bounds bounds() const;
    // Sprites are not atlas-packed, so this is the rect itself.
    Rect textureRect() const { return rect_; }
    Vector2 textureRectOffset() const { return Vector2::zero(); }
    bool packed() const { return false; }

protected:
    void OnDestroyAsset() override { texture_ = nullptr; }

private:
    friend class Asset;
    Sprite(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
           SpriteMeshType meshType, Vector4 border);

    Ref<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
    std::uint32_t extrude_;
    SpriteMeshType meshType_;
    Vector4 border_;
};

// A sprite of a picture file (the whole picture, or the part the request
// names) by the picture's import settings; null with an error log when
// there is no such part. The picture type's importer hands sprite requests here.
Ref<Asset> ImportSprite(AssetImport& picture);

}  // namespace engine

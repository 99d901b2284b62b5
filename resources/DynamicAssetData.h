#pragma once
// The authored record of one picture file whose bytes a pack keeps in a text
// asset ("Assets/Game/Paint/Art/board.png.bytes"): the path of those bytes,
// how the picture was trimmed out of a larger one, and its named sprite
// rectangles. A ".asset" file holds it:
//
//   {"type": "DynamicAssetData", "fields": {"path": "Assets/Game/Paint/Art/board.png.bytes",
//    "trimInfo": {"originWidth": 256, "originHeight": 256, "trimRect": [16, 16, 128, 128]},
//    "sprites": [{"name": "star", "rect": [0, 0, 32, 32], "pivot": [0.5, 0.5], "border": [4, 4, 4, 4]}]}}
//
// The program only reads these records; the tool that writes them is outside
// it. Sprites are built from whatever texture the caller hands over, so one
// record serves the readable and the non-readable texture of its picture.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

// One named rectangle of a picture.
class SpriteInfo {
public:
    // An entry with an empty name answers every lookup by name
    // (DynamicAssetData::GetSpriteInfo).
    std::string name;
    // Texture pixels, origin bottom-left; a zero width or height means the
    // whole texture.
    engine::Rect rect;
    // Nine-slice borders in pixels: left, bottom, right, top.
    engine::Vector4 border;
    // Normalised.
    engine::Vector2 pivot{0.5f, 0.5f};
    // The source picture's identifier (set by DynamicAssetData::Add).
    std::string textureGUID;
    // Authoring values, not read at run time.
    std::string originalName;
    engine::SpriteAlignment alignment = engine::SpriteAlignment::Center;
    engine::Ref<engine::Texture2D> texture;
    // The last sprite built from this entry.
    engine::Ref<engine::Sprite> sprite;
    // The next build makes a new sprite; every build clears it.
    bool isDirty = false;

    // The sprite of this entry on `texture`: the one built before while its
    // texture lives, the entry is clean and no rebuild is forced (it is not
    // compared with `texture`); else a new one over the rectangle clamped to
    // the texture, 100 pixels per unit, extrusion 1, full-rect mesh. Null
    // without a texture.
    engine::Sprite* CreateSprite(engine::Texture2D* texture, bool forceReload);

    static void DeclareFields(engine::FieldTable<SpriteInfo>& f);
};

// Where a trimmed picture lies in the untrimmed one (pixels).
class TrimInfo {
public:
    int originWidth = 0;
    int originHeight = 0;
    engine::Rect trimRect;

    // The trimmed picture's centre relative to the untrimmed picture's.
    engine::Vector2 GetCenterOffset() const;

    static void DeclareFields(engine::FieldTable<TrimInfo>& f);
};

class DynamicAssetData : public engine::DataAsset {
public:
    static constexpr std::string_view kTypeName = "DynamicAssetData";
    using SpriteList = std::vector<std::shared_ptr<SpriteInfo>>;

    // Project path of the picture's bytes; exactly ".bytes" counts as none.
    std::string path;
    // May be absent.
    std::shared_ptr<TrimInfo> trimInfo;
    // In authored order.
    SpriteList sprites;

    int Count() const { return static_cast<int>(sprites.size()); }
    // Trim information with a non-zero original width and height.
    bool IsTrimValid() const;

    // The first nameless entry when there is one (whatever `name`), else the
    // first entry of that name, else null.
    std::shared_ptr<SpriteInfo> GetSpriteInfo(const std::string& name) const;
    bool Contains(const std::string& name) const;
    // An empty match answers the list itself; otherwise the named entries
    // whose lower-case name holds every blank-separated piece of the match
    // (lower-cased), in list order.
    SpriteList GetListOfSprites(const std::string& match) const;
    // The sprite of that entry name, built on first request and cached by
    // name for the record's life; null when no entry has the name.
    engine::Sprite* GetSprite(const std::string& spriteName, engine::Texture2D* texture);
    engine::Sprite* GetSprite(const std::shared_ptr<SpriteInfo>& spriteInfo, engine::Texture2D* texture);
    // Null outside 0 .. Count - 1.
    std::shared_ptr<SpriteInfo> RectAt(int index) const;
    void Remove(const std::shared_ptr<SpriteInfo>& selected);
    void Remove(const SpriteList& selected);
    // Sets the rectangle and identifier of the first entry of that name, or
    // appends a new entry.
    void Add(const std::string& name, const engine::Rect& rect, const std::string& guid);

    static void DeclareFields(engine::FieldTable<engine::DataAsset>& f);

private:
    std::map<std::string, engine::Ref<engine::Sprite>> mSpriteDict;
};

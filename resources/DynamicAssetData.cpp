/*
 * Stores a picture's path, its trim data and a list of named rectangles, and builds sprites from
 * those rectangles on a texture the caller supplies. The entries are shared pointers, so a change
 * made through one holder is seen by the others, and the codecs at the top let them be read,
 * copied and written as plain values. A built sprite is kept in its entry, and GetSprite also
 * keeps it by name in mSpriteDict.
 */
#include "resources/DynamicAssetData.h"

#include <algorithm>
#include <cctype>

#include "engine/core/FieldTable.h"

namespace engine {

// Records kept as shared objects (scripts hold the very entries the list
// holds) read and write like plain records; null is an absent record.
template <typename R>
struct SharedRecordCodec {
    static void Read(std::shared_ptr<R>& out, const Json& v, FieldContext& ctx) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        // Filling a new record instead of the old one leaves other holders of the old pointer
        // unaffected, and no value of the old record carries over.
        auto record = std::make_shared<R>();
        FieldCodec<R>::Read(*record, v, ctx);
        out = std::move(record);
    }
    // Copies the contents, not the pointer: changing an entry of a copied asset does not change
    // the source asset.
    static void Copy(std::shared_ptr<R>& out, const std::shared_ptr<R>& in, FieldContext& ctx) {
        if (!in) {
            out.reset();
            return;
        }
        auto record = std::make_shared<R>();
        FieldCodec<R>::Copy(*record, *in, ctx);
        out = std::move(record);
    }
    static Json Write(const std::shared_ptr<R>& v) { return v ? FieldCodec<R>::Write(*v) : Json(nullptr); }
    static std::string TypeName() { return FieldCodec<R>::TypeName(); }
};

// C++ requires these specializations to be declared before any use that would instantiate the
// general template, so they stand ahead of the asset registration and the DeclareFields methods.
template <>
struct FieldCodec<std::shared_ptr<SpriteInfo>> : SharedRecordCodec<SpriteInfo> {};
template <>
struct FieldCodec<std::shared_ptr<TrimInfo>> : SharedRecordCodec<TrimInfo> {};

}  // namespace engine

VELOR_DATA_ASSET(DynamicAssetData)

using engine::Rect;
using engine::Sprite;
using engine::Texture2D;

// ---------------------------------------------------------------- SpriteInfo

void SpriteInfo::DeclareFields(engine::FieldTable<SpriteInfo>& f) {
    // The built sprite is not registered, so it is not stored with the entry and has to be built
    // again after reading.
    f.Add("name", &SpriteInfo::name);
    f.Add("rect", &SpriteInfo::rect);
    f.Add("border", &SpriteInfo::border);
    f.Add("pivot", &SpriteInfo::pivot);
    f.Add("textureGUID", &SpriteInfo::textureGUID);
    f.Add("originalName", &SpriteInfo::originalName);
    f.Add("alignment", &SpriteInfo::alignment);
    f.Add("texture", &SpriteInfo::texture);
    f.Add("isDirty", &SpriteInfo::isDirty);
}

Sprite* SpriteInfo::CreateSprite(Texture2D* tex, bool forceReload) {
    if (!tex) return nullptr;
    // The kept sprite is returned even if tex is another texture. A caller that has changed
    // textures must pass forceReload, as DynamicAsset does.
    if (sprite && sprite->texture() && !isDirty && !forceReload) return sprite.get();
    isDirty = false;
    Rect r = rect;
    // One zero side replaces both: a rectangle of 0 by 20 on a 64 by 64 texture becomes 64 by 64,
    // not 64 by 20.
    if (r.width == 0.0f || r.height == 0.0f) {
        r.width = static_cast<float>(tex->width());
        r.height = static_cast<float>(tex->height());
    }
    // Cuts the rectangle to the texture: on one 64 wide, edges at -4 and 70 become 0 and 64.
    r.set_xMin(std::max(r.xMin(), 0.0f));
    r.set_xMax(std::min(r.xMax(), static_cast<float>(tex->width())));
    r.set_yMin(std::max(r.yMin(), 0.0f));
    r.set_yMax(std::min(r.yMax(), static_cast<float>(tex->height())));
    Sprite* made = Sprite::Create(engine::Ref<Texture2D>(tex), r, pivot, 100.0f, 1, engine::SpriteMeshType::FullRect,
                                  border);
    if (made) made->set_name(name.empty() ? tex->name() : name);
    sprite = made;
    return made;
}

// ---------------------------------------------------------------- TrimInfo

void TrimInfo::DeclareFields(engine::FieldTable<TrimInfo>& f) {
    f.Add("originWidth", &TrimInfo::originWidth);
    f.Add("originHeight", &TrimInfo::originHeight);
    f.Add("trimRect", &TrimInfo::trimRect);
}

engine::Vector2 TrimInfo::GetCenterOffset() const {
    const engine::Vector2 c = trimRect.center();
    // For an original of 100 by 100 and a trimmed rectangle at (10, 20) sized 40 by 20, the centre
    // is (30, 30) and the offset (-20, -20).
    return {c.x - static_cast<float>(originWidth) / 2.0f, c.y - static_cast<float>(originHeight) / 2.0f};
}

// ---------------------------------------------------------------- DynamicAssetData

void DynamicAssetData::DeclareFields(engine::FieldTable<engine::DataAsset>& f) {
    f.Add("path", &DynamicAssetData::path);
    f.Add("trimInfo", &DynamicAssetData::trimInfo);
    f.Add("sprites", &DynamicAssetData::sprites);
}

bool DynamicAssetData::IsTrimValid() const {
    return trimInfo && trimInfo->originWidth != 0 && trimInfo->originHeight != 0;
}

// An unnamed entry beats a named match: with entries "a" and "", asking for "a" returns the
// unnamed one. Among equal names the first counts, and null means neither kind exists.
std::shared_ptr<SpriteInfo> DynamicAssetData::GetSpriteInfo(const std::string& name) const {
    std::shared_ptr<SpriteInfo> match;
    for (const auto& s : sprites)
        if (s && s->name == name) {
            match = s;
            break;
        }
    for (const auto& s : sprites)
        if (s && s->name.empty()) return s;
    return match;
}

bool DynamicAssetData::Contains(const std::string& name) const {
    return std::any_of(sprites.begin(), sprites.end(), [&](const auto& s) { return s && s->name == name; });
}

namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter matters, since tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

DynamicAssetData::SpriteList DynamicAssetData::GetListOfSprites(const std::string& match) const {
    // The empty filter returns the whole list, null and unnamed entries included, which the search
    // below leaves out.
    if (match.empty()) return sprites;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= match.size()) {
        const std::size_t blank = match.find(' ', start);
        const std::size_t end = blank == std::string::npos ? match.size() : blank;
        // Double or trailing blanks give empty pieces, which are dropped. A filter of blanks alone
        // leaves no pieces and so matches every named entry.
        if (end > start) pieces.push_back(Lower(match.substr(start, end - start)));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    SpriteList out;
    for (const auto& s : sprites) {
        if (!s || s->name.empty()) continue;
        const std::string lower = Lower(s->name);
        // All pieces must occur, in any order and case: "UI btn" finds "btn_ui_close".
        if (std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return lower.find(p) != std::string::npos; }))
            out.push_back(s);
    }
    return out;
}

Sprite* DynamicAssetData::GetSprite(const std::string& spriteName, Texture2D* tex) {
    // The key is the name alone, so tex only matters until a sprite has been built for that name.
    if (auto it = mSpriteDict.find(spriteName); it != mSpriteDict.end()) return it->second.get();
    for (const auto& s : sprites)
        if (s && s->name == spriteName) return GetSprite(s, tex);
    return nullptr;
}

Sprite* DynamicAssetData::GetSprite(const std::shared_ptr<SpriteInfo>& spriteInfo, Texture2D* tex) {
    if (!spriteInfo) return nullptr;
    if (auto it = mSpriteDict.find(spriteInfo->name); it != mSpriteDict.end()) return it->second.get();
    Sprite* made = spriteInfo->CreateSprite(tex, false);
    spriteInfo->sprite = made;
    // A null result is not kept, so a call made before the texture is there can succeed later.
    if (made) mSpriteDict[spriteInfo->name] = made;
    return made;
}

std::shared_ptr<SpriteInfo> DynamicAssetData::RectAt(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return sprites[static_cast<std::size_t>(index)];
}

void DynamicAssetData::Remove(const std::shared_ptr<SpriteInfo>& selected) {
    // Compares pointers, not names: an equal entry from another asset is not removed.
    if (auto it = std::find(sprites.begin(), sprites.end(), selected); it != sprites.end()) sprites.erase(it);
}

void DynamicAssetData::Remove(const SpriteList& selected) {
    // The argument must not be this asset's own sprites list, because each removal erases from
    // that list during the loop.
    for (const auto& s : selected) Remove(s);
}

void DynamicAssetData::Add(const std::string& name, const Rect& rect, const std::string& guid) {
    for (const auto& s : sprites)
        if (s && s->name == name) {
            // Updates the existing entry in place, so its holders see the new rectangle, while
            // border and pivot keep their values.
            s->rect = rect;
            s->textureGUID = guid;
            return;
        }
    auto entry = std::make_shared<SpriteInfo>();
    entry->name = name;
    entry->rect = rect;
    entry->textureGUID = guid;
    sprites.push_back(std::move(entry));
}

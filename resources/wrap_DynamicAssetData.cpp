/*
 * Exposes sprite records, trim data and the asset that holds them, so scripts can build or edit
 * such an asset at run time. SpriteInfo and TrimInfo are constructed directly, while the asset is
 * made through DataAsset::Create. Sprite entries are handled as shared pointers, so a script and
 * the list can refer to the same record.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/Binder.h"
#include "resources/DynamicAssetData.h"

namespace {

// DynamicAssetData([name]): an empty record whose fields scripts fill.
int ConstructData(lua_State* L) {
    return engine::lua::Guarded(L, [](lua_State* L) -> int {
        auto* data = engine::DataAsset::Create<DynamicAssetData>();
        // The name is optional, and an explicit nil counts as absent: DynamicAssetData() and
        // DynamicAssetData(nil) both skip set_name. Testing lua_gettop first keeps index 1 from
        // being read when no argument was given.
        if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) data->set_name(engine::lua::Value<std::string>::Get(L, 1));
        engine::lua::Value<DynamicAssetData*>::Push(L, data);
        return 1;
    });
}

}  // namespace

VELOR_LUA_BINDINGS(DynamicAssetData) {
    using namespace engine::lua;
    using S = SpriteInfo;
    using Entry = std::shared_ptr<SpriteInfo>;
    Class<S>("SpriteInfo")
        .Constructor<>()
        .Property("name", &S::name)
        .Property("rect", &S::rect)
        .Property("border", &S::border)
        .Property("pivot", &S::pivot)
        .Property("textureGUID", &S::textureGUID)
        .Property("originalName", &S::originalName)
        .Property("alignment", &S::alignment)
        .Property("texture", &S::texture)
        .Property("sprite", &S::sprite)
        .Property("isDirty", &S::isDirty)
        .Method("CreateSprite", &S::CreateSprite);

    using T = TrimInfo;
    Class<T>("TrimInfo")
        .Constructor<>()
        .Property("originWidth", &T::originWidth)
        .Property("originHeight", &T::originHeight)
        .Property("trimRect", &T::trimRect)
        .Method("GetCenterOffset", &T::GetCenterOffset);

    using D = DynamicAssetData;
    // RawConstructor is used because instances come from DataAsset::Create, not from a plain C++
    // constructor. GetSprite accepts an entry or a sprite name, and Remove an entry or a whole
    // list; the casts choose the overload behind each registration.
    Class<D>("DynamicAssetData")
        .Base<engine::Asset>()
        .RawConstructor(&ConstructData)
        .Property("path", &D::path)
        .Property("trimInfo", &D::trimInfo)
        .Property("sprites", &D::sprites)
        .Property("Count", &D::Count)
        .Property("IsTrimValid", &D::IsTrimValid)
        .Method("GetSpriteInfo", &D::GetSpriteInfo)
        .Method("Contains", &D::Contains)
        .Method("GetListOfSprites", &D::GetListOfSprites)
        .Method("GetSprite", static_cast<engine::Sprite* (D::*)(const Entry&, engine::Texture2D*)>(&D::GetSprite))
        .Method("GetSprite", static_cast<engine::Sprite* (D::*)(const std::string&, engine::Texture2D*)>(&D::GetSprite))
        .Method("RectAt", &D::RectAt)
        .Method("Remove", static_cast<void (D::*)(const Entry&)>(&D::Remove))
        .Method("Remove", static_cast<void (D::*)(const D::SpriteList&)>(&D::Remove))
        .Method("Add", &D::Add);
}

/*
 * Exposes asset bundles to Lua: opening them from a file or from bytes, directly or through a
 * request object, and reading assets out of them. Small free functions sit between the binder and
 * the bundle where arguments or results need adapting. A class token is first turned into a type
 * name and then follows the same path as a string. Loaded assets pass through ForScripts, so a
 * prefab arrives as its root object; for asynchronous loads that happens when the script reads the
 * request's properties, not when the load starts.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/ScriptPath.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/wrap_Assets.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

using luawrap::AssetTypeOf;
using luawrap::ForScripts;

// Copies the bytes, zero bytes included, into a vector of their own. The view only borrows the
// caller's memory, which need not outlive the call, while an asynchronous load may still be
// running after it.
std::vector<std::uint8_t> BytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// The script's path goes through ScriptPathString with read access before the bundle loader sees
// it. LoadFromFileAsync does the same, and the two must stay in step so that one path means one
// file in both.
AssetBundle* LoadFromFile(const std::string& path, std::uint32_t crc) {
    return AssetBundle::LoadFromFile(ScriptPathString(path, ScriptAccess::Read), crc);
}
std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, std::uint32_t crc) {
    return AssetBundle::LoadFromFileAsync(ScriptPathString(path, ScriptAccess::Read), crc);
}
AssetBundle* LoadFromMemory(std::string_view bytes, std::uint32_t crc) {
    return AssetBundle::LoadFromMemory(BytesOf(bytes), crc);
}
std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::string_view bytes, std::uint32_t crc) {
    return AssetBundle::LoadFromMemoryAsync(BytesOf(bytes), crc);
}

// The result is a plain pointer that carries no Ref, and it is null when the bundle yields no
// asset.
Object* LoadAsset(AssetBundle& b, const std::string& name, const std::string& type) {
    return ForScripts(b.LoadAsset(name, type).get());
}
// cls must not be null, because AssetTypeOf reads its fields. LoadAsset("hero", Sprite) ends up as
// LoadAsset(b, "hero", "Sprite"), so both spellings give the same result.
Object* LoadAssetOfClass(AssetBundle& b, const std::string& name, const lua::ClassInfo* cls) {
    return LoadAsset(b, name, AssetTypeOf(cls));
}
std::shared_ptr<AssetBundleRequest> LoadAssetAsyncOfClass(AssetBundle& b, const std::string& name,
                                                          const lua::ClassInfo* cls) {
    return b.LoadAssetAsync(name, AssetTypeOf(cls));
}
// ForScripts leaves out entries that have no object, so the list has no gaps but can be shorter
// than the one the bundle returned.
std::vector<Object*> LoadAllAssets(AssetBundle& b, const std::string& type) { return ForScripts(b.LoadAllAssets(type)); }
std::vector<Object*> LoadAllAssetsOfClass(AssetBundle& b, const lua::ClassInfo* cls) {
    return LoadAllAssets(b, AssetTypeOf(cls));
}

// Runs at each read of the request's asset property, so the prefab conversion applies to whatever
// r.asset() returns at that moment.
Object* RequestAsset(const AssetBundleRequest& r) { return ForScripts(r.asset()); }
std::vector<Object*> RequestAllAssets(const AssetBundleRequest& r) { return ForScripts(r.allAssets()); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(AssetBundle) {
    using namespace engine::lua;
    using engine::AssetBundle;
    using engine::AssetBundleCreateRequest;
    using engine::AssetBundleManifest;
    using engine::AssetBundleRequest;
    using engine::AsyncOperation;
    using engine::Hash128;
    const auto noCrc = Defaults(std::uint32_t{0});
    // Fills in the type for the string overloads of the typed loads. The class overloads carry no
    // default, so a call that gives only a name, or nothing for LoadAllAssets, relies on this one.
    const auto any = Defaults(std::string());

    Class<Hash128>("Hash128")
        .ValueType()
        .Constructor<>()
        .Property("isValid", &Hash128::isValid)
        .Method("ToString", &Hash128::ToString)
        .Static("Parse", &Hash128::Parse);

    Class<AssetBundleManifest>("AssetBundleManifest")
        .Base<engine::Asset>()
        .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
        .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies)
        .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies)
        .Method("GetAssetBundleHash", &AssetBundleManifest::GetAssetBundleHash);

    Class<AssetBundleCreateRequest>("AssetBundleCreateRequest")
        .Base<AsyncOperation>()
        .Property("assetBundle", &AssetBundleCreateRequest::assetBundle);
    Class<AssetBundleRequest>("AssetBundleRequest")
        .Base<AsyncOperation>()
        .Property("asset", &engine::RequestAsset)
        .Property("allAssets", &engine::RequestAllAssets);

    // Typed loads take a class (Sprite) or a type name ("Sprite").
    Class<AssetBundle>("AssetBundle")
        .Base<engine::Asset>()
        .Static("LoadFromFile", &engine::LoadFromFile, noCrc)
        .Static("LoadFromMemory", &engine::LoadFromMemory, noCrc)
        .Static("LoadFromFileAsync", &engine::LoadFromFileAsync, noCrc)
        .Static("LoadFromMemoryAsync", &engine::LoadFromMemoryAsync, noCrc)
        .Static("GetAllLoadedAssetBundles", &AssetBundle::GetAllLoadedAssetBundles)
        .Static("UnloadAllAssetBundles", &AssetBundle::UnloadAllAssetBundles)
        .Property("bundleName", &AssetBundle::bundleName)
        .Property("isStreamedSceneAssetBundle", &AssetBundle::isStreamedSceneAssetBundle)
        .Property("dependencies", &AssetBundle::dependencies)
        .Method("Contains", &AssetBundle::Contains)
        .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
        .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths)
        .Method("LoadAsset", &engine::LoadAssetOfClass)
        .Method("LoadAsset", &engine::LoadAsset, any)
        .Method("LoadAssetAsync", &engine::LoadAssetAsyncOfClass)
        .Method("LoadAssetAsync",
                static_cast<std::shared_ptr<AssetBundleRequest> (AssetBundle::*)(const std::string&, const std::string&)>(
                    &AssetBundle::LoadAssetAsync),
                any)
        .Method("LoadAllAssets", &engine::LoadAllAssetsOfClass)
        .Method("LoadAllAssets", &engine::LoadAllAssets, any)
        .Method("Unload", &AssetBundle::Unload);
}

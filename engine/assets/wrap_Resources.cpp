/*
 * Exposes loading from Resources to Lua, for one asset, a folder or an asynchronous request. The
 * class-token functions reduce the token to a type name and share the path of the string form.
 * Results pass through ForScripts, so prefabs arrive as root objects.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/assets/wrap_Assets.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

using luawrap::AssetTypeOf;
using luawrap::ForScripts;

Object* Load(const std::string& path, const std::string& type) { return ForScripts(Resources::Load(path, type).get()); }
// cls must not be null, because AssetTypeOf reads it. Load("icon", Sprite) becomes Load("icon",
// "Sprite").
Object* LoadOfClass(const std::string& path, const lua::ClassInfo* cls) { return Load(path, AssetTypeOf(cls)); }
std::vector<Object*> LoadAll(const std::string& folder, const std::string& type) {
    return ForScripts(Resources::LoadAll(folder, type));
}
std::vector<Object*> LoadAllOfClass(const std::string& folder, const lua::ClassInfo* cls) {
    return LoadAll(folder, AssetTypeOf(cls));
}
std::shared_ptr<ResourceRequest> LoadAsyncOfClass(const std::string& path, const lua::ClassInfo* cls) {
    return Resources::LoadAsync(path, AssetTypeOf(cls));
}
// An asynchronous load hands back its request unconverted, so this getter is where a prefab
// becomes its root object.
Object* RequestAsset(const ResourceRequest& r) { return ForScripts(r.asset()); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Resources) {
    using namespace engine::lua;
    using engine::AsyncOperation;
    using engine::ResourceRequest;
    using engine::Resources;
    // Stands in for the type in the string overloads, which is what lets Load(path) work with no
    // second argument.
    const auto any = Defaults(std::string());

    Class<ResourceRequest>("ResourceRequest").Base<AsyncOperation>().Property("asset", &engine::RequestAsset);

    // Load(path), Load(path, Type) and Load(path, "Type").
    Class<Resources>("Resources")
        .Static("Load", &engine::LoadOfClass)
        .Static("Load", &engine::Load, any)
        .Static("LoadAll", &engine::LoadAllOfClass)
        .Static("LoadAll", &engine::LoadAll, any)
        .Static("LoadAsync", &engine::LoadAsyncOfClass)
        .Static("LoadAsync", &Resources::LoadAsync, any)
        .Static("UnloadAsset", &Resources::UnloadAsset)
        .Static("UnloadUnusedAssets", &Resources::UnloadUnusedAssets);
}

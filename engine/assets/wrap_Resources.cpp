#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Prefabs reach scripts as their root object, ready for Instantiate.
Object* ForScripts(Asset* asset) {
    if (auto* t = dynamic_cast<GameObjectTemplate*>(asset)) return t->root();
    return asset;
}

// The asset type a class token asks for ("" for any).
std::string TypeOf(const lua::ClassInfo* cls) { return cls->type == typeid(Object) ? std::string() : cls->name; }

std::vector<Object*> ForScripts(const std::vector<Ref<Asset>>& assets) {
    std::vector<Object*> out;
    out.reserve(assets.size());
    for (const auto& a : assets)
        if (Object* o = ForScripts(a.get())) out.push_back(o);
    return out;
}

Object* Load(const std::string& path, const std::string& type) { return ForScripts(Resources::Load(path, type).get()); }
Object* LoadOfClass(const std::string& path, const lua::ClassInfo* cls) { return Load(path, TypeOf(cls)); }
std::vector<Object*> LoadAll(const std::string& folder, const std::string& type) {
    return ForScripts(Resources::LoadAll(folder, type));
}
std::vector<Object*> LoadAllOfClass(const std::string& folder, const lua::ClassInfo* cls) {
    return LoadAll(folder, TypeOf(cls));
}
std::shared_ptr<ResourceRequest> LoadAsyncOfClass(const std::string& path, const lua::ClassInfo* cls) {
    return Resources::LoadAsync(path, TypeOf(cls));
}
Object* RequestAsset(const ResourceRequest& r) { return ForScripts(r.asset()); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Resources) {
    using namespace engine::lua;
    using engine::AsyncOperation;
    using engine::ResourceRequest;
    using engine::Resources;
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

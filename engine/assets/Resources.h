#pragma once
// Built-in resources: the application package's Resources folder, loaded by
// path without extension ("Prefabs/_VKLibraryVelor_"). Repeated loads give
// the same asset while it lives. Also registers the package's built-in
// scenes (app.json "scenes") with the scene manager.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Coroutine.h"

namespace engine {

class GameObject;
class GameObjectTemplate;

class ResourceRequest final : public AsyncOperation {
public:
    Asset* asset() const { return asset_.get(); }

private:
    friend class Resources;
    Ref<Asset> asset_;
};

class Resources {
public:
    // Null (no log: a missing resource is a normal answer) when nothing of
    // that path and type exists.
    static Ref<Asset> Load(const std::string& path, const std::string& type = "");
    template <typename T>
    static T* Load(const std::string& path);
    // Every resource in a folder (and below), of a type.
    static std::vector<Ref<Asset>> LoadAll(const std::string& folder, const std::string& type = "");
    static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& path, const std::string& type = "");
    static void UnloadAsset(Asset* asset);
    // Frees every asset nothing holds; done when it returns.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
};

template <>
GameObjectTemplate* Resources::Load<GameObjectTemplate>(const std::string& path);
// The template's root object, for Instantiate.
template <>
GameObject* Resources::Load<GameObject>(const std::string& path);

template <typename T>
T* Resources::Load(const std::string& path) {
    return dynamic_cast<T*>(Load(path, "").get());
}

}  // namespace engine

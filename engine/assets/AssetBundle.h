#pragma once
// Asset bundles: one file holding assets by lower-case project path, their
// types and scenes (docs/formats.md). A bundle opens from a file or from
// memory, checked against an expected CRC-32 of the whole file (0 skips the
// check). Assets load on demand, by path, file name or name without
// extension, in any letter case. Unload(false) closes the bundle and keeps
// what was loaded from it; Unload(true) destroys that too.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/Asset.h"
#include "engine/core/Coroutine.h"

struct zip;

namespace engine {

class AssetBundle;
class Sprite;
class Scene;

// A 128-bit content hash; valid when not all zero.
struct Hash128 {
    std::array<std::uint8_t, 16> bytes{};
    bool isValid() const;
    std::string ToString() const;  // 32 lower-case hexadecimal digits
    static Hash128 Parse(std::string_view hex);  // all zero when malformed
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

class AssetBundleManifest final : public Asset {
public:
    std::string_view GetTypeName() const override { return "AssetBundleManifest"; }
    // Sorted by name.
    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
    // Direct and indirect, depth first in listed order, each once.
    std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
    Hash128 GetAssetBundleHash(const std::string& bundle) const;

    // From the manifest asset's JSON; null with a log line when malformed.
    static AssetBundleManifest* FromJson(std::string_view text, const std::string& fileName);

private:
    struct Entry {
        Hash128 hash;
        std::vector<std::string> dependencies;
    };
    std::map<std::string, Entry> bundles_;
};

class AssetBundleCreateRequest final : public AsyncOperation {
public:
    AssetBundle* assetBundle() const;

private:
    friend class AssetBundle;
    Handle<AssetBundle> bundle_;
};

class AssetBundleRequest final : public AsyncOperation {
public:
    Asset* asset() const { return asset_.get(); }
    const std::vector<Ref<Asset>>& allAssets() const { return all_; }

private:
    friend class AssetBundle;
    Ref<Asset> asset_;
    std::vector<Ref<Asset>> all_;
};

class AssetBundle final : public Asset {
public:
    std::string_view GetTypeName() const override { return "AssetBundle"; }
    ~AssetBundle() override;

    static AssetBundle* LoadFromFile(const std::string& path, std::uint32_t crc = 0);
    static AssetBundle* LoadFromMemory(std::vector<std::uint8_t> bytes, std::uint32_t crc = 0);
    // Open on the next frame.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, std::uint32_t crc = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                         std::uint32_t crc = 0);
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);

    // The bundle's name from its index ("paint/prefab/ui_ab").
    const std::string& bundleName() const { return bundleName_; }
    bool Contains(const std::string& name) const;
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;
    bool isStreamedSceneAssetBundle() const { return assets_.empty() && !scenes_.empty(); }
    const std::vector<std::string>& dependencies() const { return dependencies_; }

    // Null with a log line when missing or not of the type.
    Ref<Asset> LoadAsset(const std::string& name, const std::string& type = "");
    template <typename T>
    T* LoadAsset(const std::string& name) {
        Ref<Asset> a = LoadAsset(name, std::string(TypeName<T>()));
        return dynamic_cast<T*>(a.get());
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name, const std::string& type = "");
    std::vector<Ref<Asset>> LoadAllAssets(const std::string& type = "");

    void Unload(bool unloadAllLoadedObjects);

    // An asset of any open bundle by project path (asset references of
    // documents); null when no open bundle has it.
    static Ref<Asset> FindInOpenBundles(const std::string& path, const std::string& type, const std::string& part);

    // Builds one of this bundle's scenes into a scene (the scene manager's
    // loads of bundle scenes come here).
    bool BuildScene(const std::string& scenePath, Scene scene);
    // The project path in its own letter case (the lower-case path when the
    // index does not keep it).
    const std::string& SourceOf(const std::string& path) const;

protected:
    void OnDestroyAsset() override;

private:
    AssetBundle() = default;
    template <typename T>
    static std::string_view TypeName();
    static AssetBundle* Open(std::vector<std::uint8_t>* bytes, const std::string& source, std::uint32_t crc);
    std::string ReadIndex(const Json& index);
    // An entry's bytes, or nullopt: missing (silently), or refused with a log
    // line naming it (too large for the archive or the limit, damaged, or
    // failing its CRC-32).
    std::optional<std::vector<std::uint8_t>> ReadEntry(const std::string& path) const;
    const std::string* Resolve(const std::string& name) const;  // the stored path of a name
    Ref<Asset> LoadStored(const std::string& path, const std::string& type, const std::string& part);
    DocumentOptions DocumentOptionsFor(const std::string& path);
    void Close();

    std::string bundleName_;
    std::string source_;
    std::vector<std::uint8_t> memory_;  // the file's bytes when opened from memory
    zip* archive_ = nullptr;
    std::map<std::string, std::string> assets_;  // path -> type
    std::vector<std::string> scenes_;
    std::map<std::string, std::string> sources_;  // lower-case path -> project path as written
    std::vector<std::string> dependencies_;
    std::map<std::string, Handle<Asset>> loaded_;  // cache: path|type|part -> asset
};

template <typename T>
std::string_view AssetBundle::TypeName() {
    // Pictures answer as textures unless a sprite is asked for.
    if constexpr (std::is_same_v<T, Sprite>) return "Sprite";
    else return "";
}

}  // namespace engine

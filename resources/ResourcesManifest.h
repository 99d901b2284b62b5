#pragma once
// The pack index "ResourcesManifest.cfg": the pack's version, its bundles
// with their assets, scenes, sizes and CRCs, and the lookup tables derived
// from them when it is loaded. Bundle and scene maps keep the file's order.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace AssetBundleBrowser::AssetBundlePacker {

class ResourcesManifestRawData {
public:
    struct AssetBundle {
        std::string AssetBundleName;
        std::vector<std::string> Assets;  // lower-case project paths
        std::vector<std::string> Scenes;
        std::int64_t Size = 0;
        std::int32_t LoadOrder = 255;
        bool IsEmbeded = false;
        std::int64_t CompressSize = 0;
        bool IsCompress = false;
        std::uint32_t Crc = 0;

        // "\n" + name + "\nSize:" + size + "\nCrc:" + CRC in upper-case hex.
        std::string ToString() const;
    };
    struct Scene {
        std::string SceneLevelName;
        std::string ScenePath;
        std::string SceneConfigPath;
    };
    using BundleMap = nlohmann::ordered_map<std::string, AssetBundle>;
    using SceneMap = nlohmann::ordered_map<std::string, Scene>;

    std::uint32_t Version = 0;
    BundleMap AssetBundles;
    SceneMap Scenes;
};

class ResourcesManifestData {
public:
    // Asset path -> the bundles listing it, in the file's bundle order.
    std::map<std::string, std::vector<std::string>> AssetTable;
    // Scene path -> the first bundle listing it.
    std::map<std::string, std::string> SceneTable;

    void Build(const ResourcesManifestRawData& raw);
};

// Read and written with SimpleJsonReader / SimpleJsonWriter. A bundle name
// that could leave the pack folder (absolute, "..", backslash) makes the
// file malformed.
void from_json(const nlohmann::ordered_json& j, ResourcesManifestRawData::AssetBundle& b);
void to_json(nlohmann::ordered_json& j, const ResourcesManifestRawData::AssetBundle& b);
void from_json(const nlohmann::ordered_json& j, ResourcesManifestRawData::Scene& s);
void to_json(nlohmann::ordered_json& j, const ResourcesManifestRawData::Scene& s);
void from_json(const nlohmann::ordered_json& j, ResourcesManifestRawData& r);
void to_json(nlohmann::ordered_json& j, const ResourcesManifestRawData& r);

class ResourcesManifest {
public:
    using BundleRecord = ResourcesManifestRawData::AssetBundle;
    using SceneRecord = ResourcesManifestRawData::Scene;

    ResourcesManifestRawData RawData;
    ResourcesManifestData Data;

    // None when the file is missing (no log) or malformed (logged).
    static std::shared_ptr<ResourcesManifest> Load(const std::string& fileName);
    // The same from text, trimmed of surrounding white space first.
    static std::shared_ptr<ResourcesManifest> LoadContent(const std::string& content);
    // False when the file cannot be written.
    bool Save(const std::string& filePath) const;

    // The record, or null (no log).
    const BundleRecord* Find(const std::string& name) const;
    // Logs why when the index is empty or lacks the name; true for "".
    bool CheckRawData(const std::string& name) const;
    std::int64_t GetAssetBundleSize(const std::string& name) const;
    std::uint32_t GetAssetBundleCrc(const std::string& name) const;
    const BundleRecord* GetAssetBundleInfo(const std::string& name) const;
    std::int64_t GetAssetBundleCompressSize(const std::string& name) const;
    bool IsPermanent(const std::string& /*name*/) const { return false; }
    // The bundles listing the asset (index order); nullopt when unknown.
    std::optional<std::vector<std::string>> GetAllAssetBundleName(const std::string& asset) const;
    const SceneRecord* FindScene(const std::string& scene_name) const;
    // Empty (logged) when the scene path is unknown.
    std::string GetAssetBundleNameByScene(const std::string& scene_path) const;
    std::string GetAssetBundleNameBySceneLevelName(const std::string& scene_name) const;
    // Embedded bundles (isGeneral), or the non-embedded ones of that load
    // order; index order.
    std::vector<std::string> GetSameLoadOrderAssetBundles(int loadOrder, bool isGeneral) const;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

#pragma once
// The pack index "ResourcesManifest.cfg": the pack's version, its bundles
// with their assets, scenes, sizes and CRCs, and the lookup tables derived
// from them when it is loaded.
#include <cstdint>
#include <map>
#include <memory>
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
    };
    struct Scene {
        std::string SceneLevelName;
        std::string ScenePath;
        std::string SceneConfigPath;
    };

    std::uint32_t Version = 0;
    std::map<std::string, AssetBundle> AssetBundles;
    std::map<std::string, Scene> Scenes;
    // The bundle names in the order the file lists them.
    std::vector<std::string> BundleOrder;
};

class ResourcesManifestData {
public:
    // Asset path -> the bundles listing it, in the file's bundle order.
    std::map<std::string, std::vector<std::string>> AssetTable;
    // Scene path -> the first bundle listing it.
    std::map<std::string, std::string> SceneTable;
};

class ResourcesManifest {
public:
    ResourcesManifestRawData RawData;
    ResourcesManifestData Data;

    // Reads and indexes the file; none, with the reason logged, when it is
    // missing or malformed (a bundle name that could leave the pack folder
    // is malformed).
    static std::shared_ptr<ResourcesManifest> LoadFromFile(const std::string& path);
    static std::shared_ptr<ResourcesManifest> Parse(const std::string& text, const std::string& fileName);

    // The first bundle holding the asset (lower-case project path); empty
    // when none does.
    std::string FindBundleOfAsset(const std::string& assetPath) const;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

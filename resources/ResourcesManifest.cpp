#include "resources/ResourcesManifest.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log/Debug.h"
#include "resources/Common.h"

namespace AssetBundleBrowser::AssetBundlePacker {

std::shared_ptr<ResourcesManifest> ResourcesManifest::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Debug::LogWarning("No file exist: " + path);
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path);
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::Parse(const std::string& text, const std::string& fileName) {
    using Json = nlohmann::ordered_json;
    auto manifest = std::make_shared<ResourcesManifest>();
    try {
        const Json doc = Json::parse(text);
        auto& raw = manifest->RawData;
        raw.Version = doc.value("Version", std::uint32_t{0});
        if (doc.contains("AssetBundles")) {
            for (const auto& [name, b] : doc.at("AssetBundles").items()) {
                if (!Common::IsSafeRelativeName(name))
                    throw std::runtime_error("bundle name '" + name + "' is not a relative path inside the pack");
                ResourcesManifestRawData::AssetBundle record;
                record.AssetBundleName = b.value("AssetBundleName", name);
                record.Assets = b.value("Assets", std::vector<std::string>{});
                record.Scenes = b.value("Scenes", std::vector<std::string>{});
                record.Size = b.value("Size", std::int64_t{0});
                record.LoadOrder = b.value("LoadOrder", std::int32_t{255});
                record.IsEmbeded = b.value("IsEmbeded", false);
                record.CompressSize = b.value("CompressSize", std::int64_t{0});
                record.IsCompress = b.value("IsCompress", false);
                record.Crc = b.value("Crc", std::uint32_t{0});
                raw.BundleOrder.push_back(name);
                for (const auto& asset : record.Assets) manifest->Data.AssetTable[asset].push_back(name);
                for (const auto& scene : record.Scenes) manifest->Data.SceneTable.emplace(scene, name);
                raw.AssetBundles[name] = std::move(record);
            }
        }
        if (doc.contains("Scenes")) {
            for (const auto& [level, s] : doc.at("Scenes").items()) {
                ResourcesManifestRawData::Scene scene;
                scene.SceneLevelName = s.value("SceneLevelName", level);
                scene.ScenePath = s.value("ScenePath", std::string{});
                scene.SceneConfigPath = s.value("SceneConfigPath", std::string{});
                raw.Scenes[level] = std::move(scene);
            }
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError(fileName + ": " + e.what());
        return nullptr;
    }
    return manifest;
}

std::string ResourcesManifest::FindBundleOfAsset(const std::string& assetPath) const {
    auto it = Data.AssetTable.find(assetPath);
    return it == Data.AssetTable.end() || it->second.empty() ? std::string{} : it->second.front();
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

/*
 * Turns the JSON pack index into a manifest in memory and back, and answers lookups by bundle,
 * asset and scene. Loading parses the text into RawData through the from_json overloads, then
 * Build derives Data from it; saving writes RawData alone, since Data can be rebuilt. Queries by
 * bundle or level name read RawData, those by asset or scene path read Data. After a change to
 * RawData, Build must run again or the two disagree.
 */
#include "resources/ResourcesManifest.h"

#include <cstdio>
#include <stdexcept>

#include "engine/log/Debug.h"
#include "resources/Common.h"
#include "resources/SimpleJsonReader.h"

namespace AssetBundleBrowser::AssetBundlePacker {

using Json = nlohmann::ordered_json;

namespace {

template <typename V>
void Read(const Json& j, const char* member, V& out) {
    SimpleJsonReader::ReadMember(j, member, out);
}

}  // namespace

std::string ResourcesManifestRawData::AssetBundle::ToString() const {
    // A 32-bit value needs at most eight hex digits and the terminator, so 16 bytes are enough. A
    // Crc of 48879 prints as BEEF, without leading zeros.
    char crc[16];
    std::snprintf(crc, sizeof crc, "%X", static_cast<unsigned>(Crc));
    return "\n" + AssetBundleName + "\nSize:" + std::to_string(Size) + "\nCrc:" + crc;
}

void from_json(const Json& j, ResourcesManifestRawData::AssetBundle& b) {
    Read(j, "AssetBundleName", b.AssetBundleName);
    Read(j, "Assets", b.Assets);
    Read(j, "Scenes", b.Scenes);
    Read(j, "Size", b.Size);
    Read(j, "LoadOrder", b.LoadOrder);
    Read(j, "IsEmbeded", b.IsEmbeded);
    Read(j, "CompressSize", b.CompressSize);
    Read(j, "IsCompress", b.IsCompress);
    Read(j, "Crc", b.Crc);
}

// These names must match the ones from_json reads, "IsEmbeded" included, or a saved field is not
// found on the next load.
void to_json(Json& j, const ResourcesManifestRawData::AssetBundle& b) {
    j = Json{{"AssetBundleName", b.AssetBundleName}, {"Assets", b.Assets},   {"Scenes", b.Scenes},
             {"Size", b.Size},                       {"LoadOrder", b.LoadOrder}, {"IsEmbeded", b.IsEmbeded},
             {"CompressSize", b.CompressSize},       {"IsCompress", b.IsCompress}, {"Crc", b.Crc}};
}

void from_json(const Json& j, ResourcesManifestRawData::Scene& s) {
    Read(j, "SceneLevelName", s.SceneLevelName);
    Read(j, "ScenePath", s.ScenePath);
    Read(j, "SceneConfigPath", s.SceneConfigPath);
}

void to_json(Json& j, const ResourcesManifestRawData::Scene& s) {
    j = Json{{"SceneLevelName", s.SceneLevelName}, {"ScenePath", s.ScenePath}, {"SceneConfigPath", s.SceneConfigPath}};
}

void from_json(const Json& j, ResourcesManifestRawData& r) {
    if (!j.is_object()) throw std::runtime_error("the pack index is not a JSON object");
    Read(j, "Version", r.Version);
    r.AssetBundles.clear();
    r.Scenes.clear();
    // An absent or null section counts as empty; a value of any other type than object is an
    // error.
    if (auto it = j.find("AssetBundles"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw std::runtime_error("\"AssetBundles\" is not an object");
        for (const auto& [name, value] : it->items()) {
            // Bundle names become paths below the pack folder.
            if (!Common::IsSafeRelativeName(name))
                throw std::runtime_error("bundle name '" + name + "' is not a relative path inside the pack");
            ResourcesManifestRawData::AssetBundle b;
            value.get_to(b);
            // Lookups use the map key. The record's own name is filled from it only when empty, so
            // the two may differ.
            if (b.AssetBundleName.empty()) b.AssetBundleName = name;
            r.AssetBundles[name] = std::move(b);
        }
    }
    if (auto it = j.find("Scenes"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw std::runtime_error("\"Scenes\" is not an object");
        for (const auto& [level, value] : it->items()) {
            ResourcesManifestRawData::Scene s;
            value.get_to(s);
            r.Scenes[level] = std::move(s);
        }
    }
}

void to_json(Json& j, const ResourcesManifestRawData& r) {
    // Starting from an object and not from a default null makes an empty map save as {}.
    Json bundles = Json::object();
    for (const auto& [name, b] : r.AssetBundles) bundles[name] = b;
    Json scenes = Json::object();
    for (const auto& [name, s] : r.Scenes) scenes[name] = s;
    j = Json{{"Version", r.Version}, {"AssetBundles", std::move(bundles)}, {"Scenes", std::move(scenes)}};
}

void ResourcesManifestData::Build(const ResourcesManifestRawData& raw) {
    AssetTable.clear();
    SceneTable.clear();
    for (const auto& [name, b] : raw.AssetBundles) {
        // The tables store map keys, so a result can be passed straight to Find. With bundles a
        // then b both listing the same asset and scene, the asset maps to [a, b], while emplace
        // leaves the scene at a.
        for (const auto& asset : b.Assets) AssetTable[asset].push_back(name);
        for (const auto& scene : b.Scenes) SceneTable.emplace(scene, name);
    }
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::Load(const std::string& fileName) {
    auto raw = SimpleJsonReader::ReadFromFile<ResourcesManifestRawData>(fileName);
    if (!raw) return nullptr;
    auto manifest = std::make_shared<ResourcesManifest>();
    manifest->RawData = std::move(*raw);
    // Build has to come after the move and read the manifest's own RawData, as raw has been moved
    // from by then.
    manifest->Data.Build(manifest->RawData);
    return manifest;
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::LoadContent(const std::string& content) {
    const auto first = content.find_first_not_of(" \t\r\n");
    // The all-blank case is split off because substr(npos) would throw. For "  {}\n" first is 2
    // and the last kept index is 3, so the length is 2 and the text "{}".
    const std::string text =
        first == std::string::npos ? std::string() : content.substr(first, content.find_last_not_of(" \t\r\n") - first + 1);
    auto raw = SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(text);
    if (!raw) return nullptr;
    auto manifest = std::make_shared<ResourcesManifest>();
    manifest->RawData = std::move(*raw);
    manifest->Data.Build(manifest->RawData);
    return manifest;
}

bool ResourcesManifest::Save(const std::string& filePath) const {
    try {
        return SimpleJsonWriter::WriteToFile(RawData, filePath);
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
}

// The pointer refers into RawData.AssetBundles, an ordered_map stored as a vector: adding or
// removing bundles can invalidate it, and it must not outlive the manifest. The search is linear.
const ResourcesManifest::BundleRecord* ResourcesManifest::Find(const std::string& name) const {
    auto it = RawData.AssetBundles.find(name);
    return it == RawData.AssetBundles.end() ? nullptr : &it->second;
}

bool ResourcesManifest::CheckRawData(const std::string& name) const {
    // This test comes first, so even an empty name yields false on an empty index.
    if (RawData.AssetBundles.empty()) {
        engine::Debug::LogError("ResourcesManifest RawData is Empty");
        return false;
    }
    if (name.empty() || Find(name)) return true;
    engine::Debug::LogError("ResourcesManifest RawData not contains: " + name);
    return false;
}

std::int64_t ResourcesManifest::GetAssetBundleSize(const std::string& name) const {
    // An empty name passes CheckRawData, so the result of Find still needs its null test. A
    // returned 0 can mean an unknown bundle or a recorded 0.
    const BundleRecord* b = CheckRawData(name) ? Find(name) : nullptr;
    return b ? b->Size : 0;
}

std::uint32_t ResourcesManifest::GetAssetBundleCrc(const std::string& name) const {
    const BundleRecord* b = CheckRawData(name) ? Find(name) : nullptr;
    return b ? b->Crc : 0;
}

const ResourcesManifest::BundleRecord* ResourcesManifest::GetAssetBundleInfo(const std::string& name) const {
    return CheckRawData(name) ? Find(name) : nullptr;
}

std::int64_t ResourcesManifest::GetAssetBundleCompressSize(const std::string& name) const {
    // Skips CheckRawData, so an unknown name gives 0 without a log entry.
    const BundleRecord* b = Find(name);
    return b ? b->CompressSize : 0;
}

std::optional<std::vector<std::string>> ResourcesManifest::GetAllAssetBundleName(const std::string& asset) const {
    auto it = Data.AssetTable.find(asset);
    if (it == Data.AssetTable.end()) return std::nullopt;
    return it->second;
}

const ResourcesManifest::SceneRecord* ResourcesManifest::FindScene(const std::string& scene_name) const {
    if (RawData.Scenes.empty()) {
        engine::Debug::LogError("RawData.Scenes.Count == 0");
        return nullptr;
    }
    auto it = RawData.Scenes.find(scene_name);
    if (it == RawData.Scenes.end()) {
        engine::Debug::LogError("RawData.Scenes.ContainsKey false:" + scene_name);
        return nullptr;
    }
    return &it->second;
}

std::string ResourcesManifest::GetAssetBundleNameByScene(const std::string& scene_path) const {
    auto it = Data.SceneTable.find(scene_path);
    if (it == Data.SceneTable.end()) {
        engine::Debug::LogError("Data.SceneTable.ContainsKey false:" + scene_path);
        return {};
    }
    return it->second;
}

std::string ResourcesManifest::GetAssetBundleNameBySceneLevelName(const std::string& scene_name) const {
    // Two steps: the level name gives the scene's record, whose ScenePath is then looked up among
    // the paths the bundles list. Both places must spell the path alike; a miss at either step is
    // logged and yields an empty string.
    const SceneRecord* scene = FindScene(scene_name);
    return scene ? GetAssetBundleNameByScene(scene->ScenePath) : std::string();
}

std::vector<std::string> ResourcesManifest::GetSameLoadOrderAssetBundles(int loadOrder, bool isGeneral) const {
    std::vector<std::string> out;
    if (!CheckRawData("")) return out;
    for (const auto& [name, b] : RawData.AssetBundles) {
        // isGeneral ignores loadOrder. With A embedded at order 1, B not embedded at 1 and C not
        // embedded at 255, (1, true) gives A and (1, false) gives B.
        if (isGeneral ? b.IsEmbeded : (!b.IsEmbeded && b.LoadOrder == loadOrder)) out.push_back(name);
    }
    return out;
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

/*
 * Keeps a map from bundle name to hash and turns it into JSON and back, so finished downloads
 * survive between runs. Load and Save pass Data to the JSON helpers, which reach the from_json and
 * to_json overloads here. GetHash and Add work on the map in memory alone, so an added bundle
 * reaches the disk only with the next Save.
 */
#include "resources/DownloadCache.h"

#include <exception>

#include "engine/log/Debug.h"
#include "resources/SimpleJsonReader.h"

namespace AssetBundleBrowser::AssetBundlePacker {

void from_json(const nlohmann::ordered_json& j, DownloadCacheData::AssetBundle& b) {
    SimpleJsonReader::ReadMember(j, "AssetBundleName", b.AssetBundleName);
    SimpleJsonReader::ReadMember(j, "Hash", b.Hash);
}

void to_json(nlohmann::ordered_json& j, const DownloadCacheData::AssetBundle& b) {
    j = nlohmann::ordered_json{{"AssetBundleName", b.AssetBundleName}, {"Hash", b.Hash}};
}

void from_json(const nlohmann::ordered_json& j, DownloadCacheData& d) {
    if (!j.is_object()) throw std::runtime_error("DownloadCache: an object expected");
    SimpleJsonReader::ReadMember(j, "AssetBundles", d.AssetBundles);
}

void to_json(nlohmann::ordered_json& j, const DownloadCacheData& d) {
    j = nlohmann::ordered_json::object();
    // Created before the loop, so an empty map is written as {"AssetBundles": {}} and the member
    // is still there.
    j["AssetBundles"] = nlohmann::ordered_json::object();
    for (const auto& [name, record] : d.AssetBundles) j["AssetBundles"][name] = record;
}

bool DownloadCache::Load(const std::string& file_name) {
    if (file_name.empty()) return false;
    return SimpleJsonReader::ReadFromFile(Data, file_name);
}

bool DownloadCache::Save(const std::string& file_name) const {
    if (file_name.empty()) return false;
    // Exceptions end here as a log line and false, so callers only have to check the result.
    try {
        return SimpleJsonWriter::WriteToFile(Data, file_name);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("DownloadCache: ") + e.what());
        return false;
    }
}

std::optional<std::string> DownloadCache::GetHash(const std::string& assetbundle) const {
    auto it = Data.AssetBundles.find(assetbundle);
    if (it == Data.AssetBundles.end()) return std::nullopt;
    return it->second.Hash;
}

void DownloadCache::Add(const std::string& assetbundle, const std::string& hash) {
    // The name is stored both as key and in the record.
    Data.AssetBundles[assetbundle] = DownloadCacheData::AssetBundle{assetbundle, hash};
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

#pragma once
// "DownloadCache.cfg": which bundles a failed pack download had already
// finished, with the hash each had in that run's new main manifest, so the
// next run does not fetch them again. One file per pack, in the pack's
// cache folder (Common::CACHE_PATH() + "/" + pack + "/DownloadCache.cfg"):
//
//   {"AssetBundles": {"paint/prefab/ui_ab": {"AssetBundleName": "paint/prefab/ui_ab",
//                                            "Hash": "<32 hexadecimal digits>"}}}
//
// Read and written with SimpleJsonReader / SimpleJsonWriter (the write goes
// to a temporary file renamed into place). Main thread only.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace AssetBundleBrowser::AssetBundlePacker {

class DownloadCacheData {
public:
    struct AssetBundle {
        std::string AssetBundleName;
        std::string Hash;
    };
    std::map<std::string, AssetBundle> AssetBundles;
};

void from_json(const nlohmann::ordered_json& j, DownloadCacheData::AssetBundle& b);
void to_json(nlohmann::ordered_json& j, const DownloadCacheData::AssetBundle& b);
void from_json(const nlohmann::ordered_json& j, DownloadCacheData& d);
void to_json(nlohmann::ordered_json& j, const DownloadCacheData& d);

class DownloadCache {
public:
    DownloadCacheData Data;

    // False for an empty name, a missing or malformed file (Data is then
    // left as it was).
    bool Load(const std::string& file_name);
    // Creates the folder and writes Data; false when it cannot be written.
    bool Save(const std::string& file_name) const;
    bool HasData() const { return !Data.AssetBundles.empty(); }
    bool IsExist(const std::string& assetbundle) const { return Data.AssetBundles.count(assetbundle) != 0; }
    // The recorded hash; nullopt when the bundle is not recorded.
    std::optional<std::string> GetHash(const std::string& assetbundle) const;
    // Records (or replaces) a bundle with its hash.
    void Add(const std::string& assetbundle, const std::string& hash);
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

#pragma once
// "ResourcesPackage.cfg": named groups of assets of a pack. A missing or
// malformed file leaves the list empty; it is never an error.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace AssetBundleBrowser::AssetBundlePacker {

class ResourcesPackagesData {
public:
    struct Package {
        std::string Name;
        std::vector<std::string> AssetList;
    };
    std::map<std::string, Package> Packages;
};

void from_json(const nlohmann::ordered_json& j, ResourcesPackagesData::Package& p);
void to_json(nlohmann::ordered_json& j, const ResourcesPackagesData::Package& p);
void from_json(const nlohmann::ordered_json& j, ResourcesPackagesData& d);
void to_json(nlohmann::ordered_json& j, const ResourcesPackagesData& d);

class ResourcesPackages {
public:
    ResourcesPackagesData Data;

    // False, with Data unchanged, for an empty name, a missing file or bad JSON.
    bool Load(const std::string& file_name);
    bool Save(const std::string& file_name) const;
    const ResourcesPackagesData::Package* Find(const std::string& name) const;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

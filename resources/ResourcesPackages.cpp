/*
 * Converts named asset groups to and from JSON and looks them up by name; Load parses a file into
 * Data, Save writes Data back and Find reads it.
 */
#include "resources/ResourcesPackages.h"

#include <stdexcept>

#include "engine/log/Debug.h"
#include "resources/SimpleJsonReader.h"

namespace AssetBundleBrowser::AssetBundlePacker {

using Json = nlohmann::ordered_json;

void from_json(const Json& j, ResourcesPackagesData::Package& p) {
    // A null member is skipped like an absent one, since get_to on a string throws for null.
    if (auto it = j.find("Name"); it != j.end() && !it->is_null()) it->get_to(p.Name);
    if (auto it = j.find("AssetList"); it != j.end() && !it->is_null()) it->get_to(p.AssetList);
}

void to_json(Json& j, const ResourcesPackagesData::Package& p) {
    j = Json{{"Name", p.Name}, {"AssetList", p.AssetList}};
}

void from_json(const Json& j, ResourcesPackagesData& d) {
    if (!j.is_object()) throw std::runtime_error("the package list is not a JSON object");
    d.Packages.clear();
    if (auto it = j.find("Packages"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw std::runtime_error("\"Packages\" is not an object");
        // The entry is created first and filled in place. Its Name is not taken from the key, and
        // a value that is not an object leaves an empty package, because find() on it returns
        // end().
        for (const auto& [name, value] : it->items()) value.get_to(d.Packages[name]);
    }
}

void to_json(Json& j, const ResourcesPackagesData& d) {
    Json packages = Json::object();
    for (const auto& [name, p] : d.Packages) packages[name] = p;
    j = Json{{"Packages", std::move(packages)}};
}

bool ResourcesPackages::Load(const std::string& file_name) {
    return SimpleJsonReader::ReadFromFile(Data, file_name);
}

bool ResourcesPackages::Save(const std::string& file_name) const {
    try {
        return SimpleJsonWriter::WriteToFile(Data, file_name);
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
}

const ResourcesPackagesData::Package* ResourcesPackages::Find(const std::string& name) const {
    auto it = Data.Packages.find(name);
    // Points into Data, so a later Load can leave it dangling.
    return it == Data.Packages.end() ? nullptr : &it->second;
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

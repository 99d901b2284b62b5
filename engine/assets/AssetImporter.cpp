#include "engine/assets/AssetImporter.h"

#include "engine/assets/AssetType.h"
#include "engine/assets/BundleFormat.h"
#include "engine/log/Debug.h"

namespace engine {

bool AssetImporter::TypeMatches(std::string_view have, std::string_view want) {
    if (want.empty() || want == "Object" || want == have) return true;
    if (want == "DataAsset" || want == "ScriptableObject") return have != "GameObject" && have != "Texture2D";
    return false;
}

std::string AssetImporter::CacheKey(const std::string& path, const std::string& type, const std::string& part) {
    std::string effective = type;
    if (effective.empty() || effective == "Object") effective = bundle::TypeForPath(path);
    if (!part.empty() && effective == "Texture2D") effective = "Sprite";
    return path + "|" + effective + "|" + part;
}

Ref<Asset> AssetImporter::Import(const ImportRequest& r) {
    const AssetType* natural = AssetTypes::ForPath(r.path);
    // Everything without a type of its own loads as text.
    const AssetType* type = natural ? natural : AssetTypes::Find("TextAsset");
    if (!type) {
        Debug::LogError(r.path + ": no asset type for this file");
        return nullptr;
    }
    if (!type->import) {
        Debug::LogError(r.path + ": " + type->refusal);
        return nullptr;
    }
    AssetImport file(r, !r.type.empty() ? r.type : natural ? natural->name : std::string());
    return type->import(file);
}

}  // namespace engine

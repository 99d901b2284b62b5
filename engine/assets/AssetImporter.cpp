/*
 * Sends a stored file to the import function its extension selects, and answers the questions
 * about type names that surround such a request. No state is kept here: type data comes from the
 * AssetTypes table and file access from the callbacks in the request.
 */
#include "engine/assets/AssetImporter.h"

#include <iterator>
#include <set>

#include "engine/assets/AssetType.h"
#include "engine/assets/BundleFormat.h"
#include "engine/log/Debug.h"

namespace engine {

bool AssetImporter::TypeMatches(std::string_view have, std::string_view want) {
    if (want.empty() || want == "Object" || want == have) return true;
    // Tested by exclusion, so a data asset's own type name passes without a lookup; "TextAsset"
    // passes as well.
    if (want == "DataAsset" || want == "ScriptableObject") return have != "GameObject" && have != "Texture2D";
    return false;
}

namespace {
// Types that answer requests without a registered extension of their own.
constexpr std::string_view kRequestOnlyTypes[] = {"Object", "ScriptableObject", "Sprite"};
}  // namespace

bool AssetImporter::IsKnownType(std::string_view type) {
    for (std::string_view t : kRequestOnlyTypes)
        if (t == type) return true;
    // A registered type without an importer (Scene) counts: its refusal says more.
    return AssetTypes::Find(type) != nullptr || DataAsset::FindType(type) != nullptr;
}

std::string AssetImporter::KnownTypeNames() {
    std::set<std::string> names(std::begin(kRequestOnlyTypes), std::end(kRequestOnlyTypes));
    for (const AssetType* t : AssetTypes::All())
        if (t->import) names.insert(t->name);
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out + " or a data asset's type";
}

std::string AssetImporter::CacheKey(const std::string& path, const std::string& type, const std::string& part) {
    std::string effective = type;
    // The type is settled first so that equal requests share one entry: "a.png" with part "ok"
    // gives "a.png|Sprite|ok" whether "Texture2D" or "Sprite" was asked for.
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
    // The extension alone picked the importer; the wanted type is only handed on to it. A file
    // that fell back to text, requested without a type, passes an empty string.
    AssetImport file(r, !r.type.empty() ? r.type : natural ? natural->name : std::string());
    return type->import(file);
}

}  // namespace engine

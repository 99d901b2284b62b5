#pragma once
// Turns stored files into assets: the asset-type table (AssetTypes) gives
// the type of a file's extension and its import function, which reads the
// file and its ".meta" import settings (docs/formats.md). Shared by asset
// bundles and the Resources folder, which keep the cache.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/Asset.h"

namespace engine {

struct ImportRequest {
    std::string path;           // as stored (a bundle's lower-case project path, or a file path)
    std::string displayName;    // the asset's name: the file name without extension
    std::string type;           // wanted type; "" takes the extension's type
    std::string part;           // a named part (a sprite of a picture); "" for the main asset
    // The stored bytes of a path, or nothing when there is no such file.
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path)> read;
    // Another asset of the same source (a sprite's picture), through the cache.
    std::function<Ref<Asset>(const std::string& path, const std::string& type, const std::string& part)> load;
    DocumentOptions documents;  // asset references inside documents
};

class AssetImporter {
public:
    // The imported asset, or null with an error log (unreadable file, wrong
    // type, damaged data). Scenes are not assets: asking for one is an error.
    static Ref<Asset> Import(const ImportRequest& request);
    // Whether an asset of type `have` answers a request for type `want`
    // ("" and "Object" take anything).
    static bool TypeMatches(std::string_view have, std::string_view want);
    // Whether a request may name this type: a registered type,
    // "Sprite", "Object", "ScriptableObject" or a data asset's type. A
    // request of any other type finds nothing, so a document says so
    // rather than "not found".
    static bool IsKnownType(std::string_view type);
    // The names IsKnownType takes, for messages: "AudioClip, DataAsset, ...".
    static std::string KnownTypeNames();
    // The cache key of a request: path, the type it really loads as, part.
    static std::string CacheKey(const std::string& path, const std::string& type, const std::string& part);
};

}  // namespace engine

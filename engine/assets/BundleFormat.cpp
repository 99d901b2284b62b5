/*
 * Lowercases bundle path text byte by byte and looks up a path's asset type name, giving an empty
 * string when the table has none.
 */
#include "engine/assets/BundleFormat.h"

#include <cctype>

#include "engine/assets/AssetType.h"

namespace engine::bundle {

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string TypeForPath(std::string_view path) {
    const AssetType* type = AssetTypes::ForPath(path);
    return type ? type->name : std::string();
}

}  // namespace engine::bundle

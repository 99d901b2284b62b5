#include "engine/assets/BundleFormat.h"

#include <cctype>

namespace engine::bundle {

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string TypeForPath(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
    const std::string ext = ToLower(path.substr(dot + 1));
    if (ext == "prefab") return "GameObject";
    if (ext == "scene") return "Scene";
    if (ext == "asset") return "DataAsset";
    if (ext == "png" || ext == "jpg" || ext == "jpeg") return "Texture2D";
    if (ext == "wav" || ext == "ogg") return "AudioClip";
    if (ext == "ttf" || ext == "otf") return "Font";
    if (ext == "mat") return "Material";
    if (ext == "txt" || ext == "json" || ext == "bytes" || ext == "lua" || ext == "xml" || ext == "csv" ||
        ext == "cfg")
        return "TextAsset";
    return "";
}

}  // namespace engine::bundle

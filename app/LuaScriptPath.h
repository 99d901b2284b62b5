#pragma once
// Shared steps of the two environments' module loaders.
#include <optional>
#include <string>

#include "engine/assets/TextAsset.h"
#include "engine/core/Asset.h"
#include "engine/log/Debug.h"

namespace luascript {

// The relative path of a module: every "." becomes "/". Names that could
// leave the script folders (empty, absolute, a backslash or a NUL) are
// refused with a log line; a name has no ".." left once its dots are gone.
inline bool RelativePath(const std::string& module, std::string& out) {
    if (module.empty() || module.front() == '/' || module.find('\\') != std::string::npos ||
        module.find('\0') != std::string::npos || module.find(':') != std::string::npos) {
        engine::Debug::LogError("Refused Lua module name: " + module);
        return false;
    }
    out = module;
    for (char& c : out)
        if (c == '.') c = '/';
    return true;
}

// The text of a text asset, or none for anything else.
inline std::optional<std::string> TextOf(const engine::Ref<engine::Asset>& asset) {
    if (auto* text = dynamic_cast<engine::TextAsset*>(asset.get())) return std::string(text->text());
    return std::nullopt;
}

}  // namespace luascript

#pragma once
// Helpers shared by the Lua bindings of the asset loaders (wrap_*.cpp only):
// what a script receives for a loaded asset, and the type a class token asks for.
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

namespace engine::luawrap {

// Prefabs reach scripts as their root object, ready for Instantiate.
inline Object* ForScripts(Asset* asset) {
    if (auto* t = dynamic_cast<GameObjectTemplate*>(asset)) return t->root();
    return asset;
}

inline std::vector<Object*> ForScripts(const std::vector<Ref<Asset>>& assets) {
    std::vector<Object*> out;
    out.reserve(assets.size());
    for (const auto& a : assets)
        if (Object* o = ForScripts(a.get())) out.push_back(o);
    return out;
}

// The asset type a class token asks for ("" for any).
inline std::string AssetTypeOf(const lua::ClassInfo* cls) {
    return cls->type == typeid(Object) ? std::string() : cls->name;
}

}  // namespace engine::luawrap

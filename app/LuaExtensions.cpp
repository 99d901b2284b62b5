/*
 * Converts engine objects to textures slot by slot; a failed cast leaves null, so indices still
 * match.
 */
#include "app/LuaExtensions.h"

#include "engine/assets/Texture2D.h"

std::vector<engine::Texture2D*> LuaExtensions::ToTextureArray(const std::vector<engine::Object*>& objects) {
    std::vector<engine::Texture2D*> out;
    out.reserve(objects.size());
    for (engine::Object* o : objects) out.push_back(dynamic_cast<engine::Texture2D*>(o));
    return out;
}

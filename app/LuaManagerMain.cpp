/*
 * Finds module text for the main application's environment, built-in scripts first, so a pack
 * cannot replace a built-in module of the same name.
 */
#include "app/LuaManagerMain.h"

#include "app/LuaScriptPath.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(LuaManagerMain)

using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;

std::optional<std::string> LuaManagerMain::CustomLoader(const std::string& module, std::string& chunkName) {
    std::string q;
    if (!luascript::RelativePath(module, q)) return std::nullopt;
    // The chunk name follows the place tried: "a.b" is "@a/b.lua" for the built-in text and
    // "@a/b.lua.txt" for the two later lookups.
    chunkName = "@" + q + ".lua";
    if (auto text = luascript::TextOf(ResourcesManager::LoadResources("TextAsset", frameworkPathFolder + q + ".lua")))
        return text;
    q += ".lua.txt";
    chunkName = "@" + q;
    if (auto text = luascript::TextOf(ResourcesManager::Load("TextAsset", containerPathFolder + q, true))) return text;
    if (auto text = luascript::TextOf(ResourcesManager::Load("TextAsset", q))) return text;
    engine::Debug::LogError("Load lua script error with all paths:" + q);
    return std::nullopt;
}

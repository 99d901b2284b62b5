/*
 * Keeps one Lua environment matched to the resource loader's game folder. Init records the folder;
 * a restart compares the two and, when they differ, disposes, waits, then creates the environment,
 * loads the common scripts and starts the game.
 */
#include "app/LuaManager.h"

#include "app/LuaScriptPath.h"
#include "app/SettingReader.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(LuaManager)

using AssetBundleBrowser::AssetBundlePacker::AssetBundleSubGameManager;
using AssetBundleBrowser::AssetBundlePacker::ResourcesManager;

void LuaManager::Init() {
    if (ResourcesManager::GAME_FOLDER.empty())
        if (SettingAsset* settings = SettingReader::ScriptableObject()) ResourcesManager::SetGameFolderName(settings->GameName);
    CurrentGameFolder = ResourcesManager::GAME_FOLDER;
    LuaBaseManager::Init();
}

engine::Routine LuaManager::RestartGame() {
    if (CurrentGameFolder != ResourcesManager::GAME_FOLDER) {
        // Recorded before the wait, so a second restart for the same folder meanwhile does not
        // rebuild again.
        CurrentGameFolder = ResourcesManager::GAME_FOLDER;
        Dispose();
        // With no sub-game manager the wait ends at once instead of hanging.
        co_yield engine::WaitUntil([] {
            auto* sub = AssetBundleSubGameManager::Instance();
            return !sub || sub->WaitForLaunch();
        });
        CreateEnv();
        LoadCommon();
        StartGame();
    }
    co_yield nullptr;
}

std::optional<std::string> LuaManager::CustomLoader(const std::string& module, std::string& chunkName) {
    std::string p;
    if (!luascript::RelativePath(module, p)) return std::nullopt;
    p += ".lua.txt";
    // Set before any lookup: module "a.b" gives "@a/b.lua.txt" even when the built-in ".lua"
    // supplies the text.
    chunkName = "@" + p;
    if (auto text = luascript::TextOf(ResourcesManager::Load("TextAsset", gamePathFolder() + p))) return text;
    const std::string builtIn = frameworkPathFolder + p.substr(0, p.size() - 4);  // ".lua.txt" -> ".lua"
    if (auto text = luascript::TextOf(ResourcesManager::LoadResources("TextAsset", builtIn))) return text;
    if (auto text = luascript::TextOf(ResourcesManager::Load("TextAsset", p))) return text;
    engine::Debug::LogError("Load lua script error with all paths:" + p);
    return std::nullopt;
}

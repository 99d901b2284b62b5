#include "app/LuaManager.h"

#include "app/LuaManagerMain.h"
#include "app/SettingReader.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/ResourcesManager.h"

VELOR_COMPONENT(LuaManager)
VELOR_COMPONENT(LuaManagerMain)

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
        CurrentGameFolder = ResourcesManager::GAME_FOLDER;
        Dispose();
        co_yield engine::WaitUntil([] {
            auto* sub = AssetBundleSubGameManager::Instance();
            return !sub || sub->WaitForLaunch();
        });
        CreateEnv();
    }
    co_yield nullptr;
}

#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/Common.h"
#include "resources/ResourcesManager.h"

VELOR_LUA_BINDINGS(ResourcesManager) {
    using namespace engine::lua;
    using namespace AssetBundleBrowser::AssetBundlePacker;
    Class<ResourcesManager>("AssetBundleBrowser.AssetBundlePacker.ResourcesManager")
        .Static("SetGameFolderName", &ResourcesManager::SetGameFolderName)
        .StaticProperty("GAME_FOLDER", [] { return ResourcesManager::GAME_FOLDER; })
        .StaticProperty("SUBGAME_RESOURCES_DIRECTORY", [] { return ResourcesManager::SUBGAME_RESOURCES_DIRECTORY; });
    Class<AssetBundleManager>("AssetBundleBrowser.AssetBundlePacker.AssetBundleManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return AssetBundleManager::Instance(); })
        .Method("Relaunch", &AssetBundleManager::Relaunch)
        .Method("WaitForLaunch", &AssetBundleManager::WaitForLaunch)
        .Property("IsReady", &AssetBundleManager::IsReady)
        .Property("ErrorCode", &AssetBundleManager::ErrorCode)
        .Property("GamePackName", &AssetBundleManager::GamePackName)
        .Property("Version", &AssetBundleManager::Version);
    Class<AssetBundleSubGameManager>("AssetBundleBrowser.AssetBundlePacker.AssetBundleSubGameManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return AssetBundleSubGameManager::Instance(); })
        .Method("Relaunch", &AssetBundleSubGameManager::Relaunch)
        .Method("Launch", &AssetBundleSubGameManager::Launch)
        .Method("WaitForLaunch", &AssetBundleSubGameManager::WaitForLaunch)
        .Property("IsReady", &AssetBundleSubGameManager::IsReady)
        .Property("ErrorCode", &AssetBundleSubGameManager::ErrorCode)
        .Property("GamePackName", &AssetBundleSubGameManager::GamePackName)
        .Property("Version", &AssetBundleSubGameManager::Version);
    Enum<emErrorCode>();
    Enum<LoadPatternEnum>();
}

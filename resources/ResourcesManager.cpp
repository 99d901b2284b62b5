#include "resources/ResourcesManager.h"

#include "engine/assets/Resources.h"
#include "engine/core/Runtime.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"

namespace AssetBundleBrowser::AssetBundlePacker {

std::shared_ptr<ILoadPattern> ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
std::string ResourcesManager::GAME_FOLDER;
std::string ResourcesManager::SUBGAME_RESOURCES_DIRECTORY = "Assets/Game//";

namespace {

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
                                   ResourcesManager::GAME_FOLDER.clear();
                                   ResourcesManager::SUBGAME_RESOURCES_DIRECTORY = "Assets/Game//";
                               }),
                               true);

bool Allows(LoadPatternEnum pattern, LoadPatternEnum source) {
    return pattern == source || pattern == LoadPatternEnum::All;
}

}  // namespace

void ResourcesManager::SetGameFolderName(const std::string& gameName) {
    GAME_FOLDER = gameName;
    SUBGAME_RESOURCES_DIRECTORY = "Assets/Game/" + gameName + "/";
}

engine::Ref<engine::Asset> ResourcesManager::Load(const std::string& type, const std::string& asset, bool isMainApp) {
    const LoadPatternEnum pattern =
        LoadPattern ? LoadPattern->ResourcesLoadPatternEnum() : LoadPatternEnum::All;
    if (Allows(pattern, LoadPatternEnum::AssetBundle)) {
        engine::Ref<engine::Asset> found;
        if (isMainApp || asset.find(MAINGAME_RESOURCES_DIRECTORY) != std::string::npos) {
            if (auto* main = AssetBundleManager::Instance()) found = main->LoadAsset(asset, type);
        } else if (auto* sub = AssetBundleSubGameManager::Instance()) {
            found = sub->LoadAsset(asset, type);
        }
        if (found) return found;
    }
    if (Allows(pattern, LoadPatternEnum::Original)) return LoadResources(type, asset);
    return nullptr;
}

engine::Ref<engine::Asset> ResourcesManager::LoadMainAppResource(const std::string& type, const std::string& assetName) {
    return Load(type, MAINGAME_RESOURCES_DIRECTORY + assetName, true);
}

engine::Ref<engine::Asset> ResourcesManager::LoadResources(const std::string& type, const std::string& asset) {
    std::string path = asset;
    if (path.rfind(RESOURCES_LOCAL_DIRECTORY, 0) == 0) path = path.substr(std::string(RESOURCES_LOCAL_DIRECTORY).size());
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return engine::Resources::Load(path, type);
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

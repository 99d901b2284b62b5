/*
 * Starts up one sub-game pack at a time: Relaunch decides whether a start is needed, and Launch
 * drops the previous pack's bundles before StartLaunch takes over.
 */
#include "resources/AssetBundleSubGameManager.h"

VELOR_COMPONENT(AssetBundleBrowser::AssetBundlePacker::AssetBundleSubGameManager)

namespace AssetBundleBrowser::AssetBundlePacker {

bool AssetBundleSubGameManager::Relaunch(const std::string& gamePackName) {
    if (IsReady() && Common::Lower(gamePackName) == GamePackName && !IsPackUpdated(gamePackName)) return false;
    if (IsReady() && IsFailed()) return false;
    Launch(gamePackName);
    return true;
}

void AssetBundleSubGameManager::MarkPackUpdated(const std::string& gamePackName) {
    updatedPacks_.insert(Common::Lower(gamePackName));
}

bool AssetBundleSubGameManager::IsPackUpdated(const std::string& gamePackName) const {
    return updatedPacks_.count(Common::Lower(gamePackName)) != 0;
}

void AssetBundleSubGameManager::Launch(const std::string& gamePackName) {
    // Erasing the mark here lets a later Relaunch for a ready pack return false again; while it
    // stays set, such a call launches anew.
    updatedPacks_.erase(Common::Lower(gamePackName));
    auto& bundles = assetbundleDic();
    for (auto& [name, bundle] : bundles)
        if (bundle) bundle->Unload(false);
    // The map would otherwise keep pointers to bundles that were just unloaded.
    bundles.clear();
    StartLaunch(gamePackName);
}

engine::AssetBundle* AssetBundleSubGameManager::LoadAssetBundle(const std::string& assetBundleName) {
    if (GamePackName.empty()) return nullptr;
    return LoadAssetBundle(assetBundleName, Common::Lower(GamePackName));
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

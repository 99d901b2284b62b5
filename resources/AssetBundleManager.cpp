#include "resources/AssetBundleManager.h"

VELOR_COMPONENT(AssetBundleBrowser::AssetBundlePacker::AssetBundleManager)

namespace AssetBundleBrowser::AssetBundlePacker {

void AssetBundleManager::Awake() {
    AssetBundleBaseGameManager::Awake();
    if (Instance() == this) Launch();
}

bool AssetBundleManager::Relaunch() {
    if (!WaitForLaunch()) return false;
    Launch();
    return true;
}

void AssetBundleManager::Launch() { StartLaunch(Common::MAINAPP); }

}  // namespace AssetBundleBrowser::AssetBundlePacker

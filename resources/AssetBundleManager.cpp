/*
 * Launches the main pack and answers lookups that span it and the sub-game pack. Awake and
 * Relaunch both lead to Launch, which clears the cache, if the settings ask for it, before
 * StartLaunch, so the deletion can't hit files of the launch it precedes.
 */
#include "resources/AssetBundleManager.h"

#include "resources/AssetBundleSubGameManager.h"

VELOR_COMPONENT(AssetBundleBrowser::AssetBundlePacker::AssetBundleManager)

namespace AssetBundleBrowser::AssetBundlePacker {

engine::AssetBundle* OpenBundleInManagers(const std::string& name) {
    // The sub-game manager is asked first, so its bundle wins over one of the same name in the
    // main pack.
    if (auto* sub = AssetBundleSubGameManager::Instance())
        if (engine::AssetBundle* bundle = sub->LoadAssetBundle(name)) return bundle;
    if (auto* main = AssetBundleManager::Instance()) return main->LoadAssetBundle(name);
    return nullptr;
}

bool ShouldFallbackFromMainPack(const std::string& mainAsset, const std::string& asset) {
    auto* main = AssetBundleManager::Instance();
    auto* sub = AssetBundleSubGameManager::Instance();
    // A missing sub-game manager counts as not having the asset; a missing main manager gives
    // false.
    return main && main->HasAsset(mainAsset) && !(sub && sub->HasAsset(asset));
}

void AssetBundleManager::Awake() {
    AssetBundleBaseGameManager::Awake();
    // An extra instance does not launch.
    if (Instance() == this) Launch();
}

bool AssetBundleManager::Relaunch() {
    if (!WaitForLaunch()) return false;
    Launch();
    return true;
}

void AssetBundleManager::Launch() {
    assetbundleDic();
    GamePackName = Common::MAINAPP;
    ClearErrorCache();
    StartLaunch(Common::MAINAPP);
}

void AssetBundleManager::ClearErrorCache() {
    SettingAsset* settings = SettingReader::ScriptableObject();
    if (!settings || !settings->IsClearCache) return;
    // The flag, set at the end, limits the clearing to one time; later launches return here.
    if (engine::PlayerPrefs::GetInt(IsCacheClearedKey(), 0) != 0) return;
    std::error_code ec;
    const std::string root = Common::PATH();
    engine::Debug::Log(std::string("Delete cached assetbundle: ") +
                       (std::filesystem::exists(root, ec) ? "True" : "False"));
    std::filesystem::remove_all(root + "/" + Common::MAINAPP, ec);
    std::filesystem::remove_all(Common::CACHE_PATH() + "/" + Common::MAINAPP, ec);
    // The main pack's copy state goes with its files.
    engine::PlayerPrefs::DeleteKey(IsCopiedAllInitialFilesKey());
    engine::PlayerPrefs::DeleteKey(CopiedVersionKey());
    engine::PlayerPrefs::SetInt(IsCacheClearedKey(), 1);
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

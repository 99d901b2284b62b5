/*
 * Builds bundle paths below the persistent data folder and tests whether a bundle file is there.
 * The scene queries are fixed answers that look at nothing.
 */
#include "app/GameResourceManager.h"

#include <filesystem>

#include "engine/app/Application.h"

namespace VESKO {

std::string GameResourceManager::RES_ROOT() { return engine::Application::persistentDataPath() + "/AssetBundle/"; }

std::string GameResourceManager::GetAssetBundlePath(const std::string& assetBundleName, const std::string& appName) {
    return RES_ROOT() + appName + "/" + assetBundleName;
}

bool GameResourceManager::CheckAssetBundleIsReady(const std::string& assetBundleName) {
    const std::filesystem::path name(assetBundleName);
    // The leading "/" is tested separately because a path without a drive is not absolute on
    // Windows.
    if (assetBundleName.empty() || name.is_absolute() || assetBundleName.front() == '/') return false;
    // Whole pieces are compared, so "a..b" passes while "a/../b" is refused.
    for (const auto& piece : name)
        if (piece == "..") return false;
    std::error_code ec;
    // The error code overload returns false on failure instead of throwing.
    return std::filesystem::is_regular_file(GetAssetBundlePath(assetBundleName, ""), ec);
}

bool GameResourceManager::LoadScene(const std::string&) { return false; }
bool GameResourceManager::CheckIsSceneReady(const std::string&) { return false; }
std::optional<std::vector<std::string>> GameResourceManager::GetSceneAssetBundles(const std::string&) {
    return std::nullopt;
}

}  // namespace VESKO

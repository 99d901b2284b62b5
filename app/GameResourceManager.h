#pragma once
// Bundle path queries under the persistent data folder's "AssetBundle"
// folder. Nothing in the program calls them; scripts may.
#include <optional>
#include <string>
#include <vector>

namespace VESKO {

class GameResourceManager {
public:
    // The persistent data folder + "/AssetBundle/".
    static std::string RES_ROOT();
    // RES_ROOT + appName + "/" + assetBundleName.
    static std::string GetAssetBundlePath(const std::string& assetBundleName, const std::string& appName);
    // Whether a file exists at GetAssetBundlePath(assetBundleName, ""). A
    // name that would leave the bundle folder (absolute, or with a ".."
    // piece) answers false.
    static bool CheckAssetBundleIsReady(const std::string& assetBundleName);
    // Kept for callers; they answer false and none.
    static bool LoadScene(const std::string& sceneName);
    static bool CheckIsSceneReady(const std::string& sceneName);
    static std::optional<std::vector<std::string>> GetSceneAssetBundles(const std::string& sceneName);
};

}  // namespace VESKO

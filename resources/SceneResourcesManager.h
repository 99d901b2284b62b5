#pragma once
// Loads scenes by name from the packs or the built-in scene list, as its
// load pattern allows. A name containing "MainApp_" goes to the main
// application's pack, any other to the sub-game's.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/SceneManager.h"
#include "resources/ILoadPattern.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class SceneResourcesManager {
public:
    using Callback = std::function<void(const std::string& sceneName)>;

    static constexpr const char* MAIN_APP_SCENE_PREFIX = "MainApp_";
    // A DefaultLoadPattern until the boot installs another.
    static std::shared_ptr<ILoadPattern> LoadPattern;

    // Starts loading; `ao` receives the operation (null when nothing
    // started) and `callback(sceneName)` runs once it has finished.
    static bool LoadSceneAsync(std::shared_ptr<engine::AsyncOperation>& ao, const std::string& sceneName,
                               Callback callback, engine::LoadSceneMode mode = engine::LoadSceneMode::Single);
    static bool LoadSceneAsync(const std::string& scene_name, Callback callback,
                               engine::LoadSceneMode mode = engine::LoadSceneMode::Single);
    static std::shared_ptr<engine::AsyncOperation> LoadSceneAsync(
        const std::string& sceneName, engine::LoadSceneMode mode = engine::LoadSceneMode::Single);
    // Scene layouts are not used: nothing to generate.
    static void GenerateSceneObject(const std::string& /*scene_name*/) {}
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

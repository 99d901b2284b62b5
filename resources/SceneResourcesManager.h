#pragma once
// Loads scenes by name from the packs or the built-in scene list, as its
// load pattern allows.
#include <memory>

#include "resources/ILoadPattern.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class SceneResourcesManager {
public:
    static constexpr const char* MAIN_APP_SCENE_PREFIX = "MainApp_";
    // A DefaultLoadPattern until the boot installs another.
    static std::shared_ptr<ILoadPattern> LoadPattern;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

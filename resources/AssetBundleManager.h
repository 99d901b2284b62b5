#pragma once
// The bundle manager of the main application's pack "mainapp": it launches
// itself when created (on the first access to Instance).
#include "resources/AssetBundleBaseGameManager.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class AssetBundleManager : public AssetBundleBaseGameManager<AssetBundleManager> {
public:
    void Awake() override;
    // False while a start-up is running; otherwise launches again.
    bool Relaunch();
    void Launch();
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

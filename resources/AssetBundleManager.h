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
    // Opened bundles stay open; the once-per-version cache clearing runs.
    void Launch();
    // With the settings' IsClearCache on, once per application version:
    // deletes the main pack's live folder and its staging folder, so the
    // shipped pack is copied afresh. Downloaded sub-game packs are left
    // alone (the local game state still lists them as installed).
    void ClearErrorCache();
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

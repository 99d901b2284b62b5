#pragma once
// The bundle manager of the sub-game being played, launched by Relaunch
// when the launcher starts a game.
#include "resources/AssetBundleBaseGameManager.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class AssetBundleSubGameManager : public AssetBundleBaseGameManager<AssetBundleSubGameManager> {
public:
    // False when already ready for that pack (any letter case), unless an
    // update replaced that pack's files since it was launched, or ready for
    // another while failed; otherwise Launch and true.
    bool Relaunch(const std::string& gamePackName);
    // Records that an update replaced the pack's installed files: the next
    // Relaunch for it launches again (a fresh index, no stale bundles).
    void MarkPackUpdated(const std::string& gamePackName);
    bool IsPackUpdated(const std::string& gamePackName) const;
    // Unloads the bundles opened for the previous pack (loaded objects stay)
    // and starts up for this one.
    void Launch(const std::string& gamePackName);
    // Bundles of the current pack; none before the first launch.
    engine::AssetBundle* LoadAssetBundle(const std::string& assetBundleName) override;
    using AssetBundleBaseGameManager::LoadAssetBundle;

private:
    std::set<std::string> updatedPacks_;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

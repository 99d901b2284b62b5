#pragma once
// The bundle manager of the sub-game being played, launched by Relaunch
// when the launcher starts a game.
#include "resources/AssetBundleBaseGameManager.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class AssetBundleSubGameManager : public AssetBundleBaseGameManager<AssetBundleSubGameManager> {
public:
    // False when already ready for that pack (any letter case), or ready for
    // another while failed; otherwise Launch and true. A ready manager whose
    // pack was updated in place is not relaunched here: the download side
    // relaunches it.
    bool Relaunch(const std::string& gamePackName);
    // Unloads the bundles opened for the previous pack (loaded objects stay)
    // and starts up for this one.
    void Launch(const std::string& gamePackName);
    // Bundles of the current pack; none before the first launch.
    engine::AssetBundle* LoadAssetBundle(const std::string& assetBundleName) override;
    using AssetBundleBaseGameManager::LoadAssetBundle;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

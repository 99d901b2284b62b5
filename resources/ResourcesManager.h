#pragma once
// Loads an asset by project path from the sub-game's pack, the main
// application's pack or the built-in resources, as the installed load
// pattern allows. The path's prefix chooses the pack: "Assets/MainApp/"
// (or isMainApp) the main one, anything else the sub-game's. A sub-game
// path that only the main pack holds (under "Assets/MainApp/" + the same
// relative path) comes from the main pack, with a warning.
//
// Every promise settles: with the asset, or rejected with the reason.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/promise/Promise.h"
#include "resources/ILoadPattern.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class ResourcesManager {
public:
    using AssetPromise = engine::Promise<engine::Ref<engine::Asset>>;
    using RetryHook = std::function<void(std::function<void(bool)>)>;

    static constexpr const char* RESOURCES_LOCAL_DIRECTORY = "Assets/Resources/";
    static constexpr const char* MAINGAME_RESOURCES_DIRECTORY = "Assets/MainApp/";
    static constexpr const char* CONTAINER_RESOURCES_DIRECTORY = "Assets/VKLibraryVelorContainerCore/";

    // Where assets are looked up; a DefaultLoadPattern until the boot
    // installs another.
    static std::shared_ptr<ILoadPattern> LoadPattern;
    // The current sub-game's folder, as given.
    static std::string GAME_FOLDER;
    // "Assets/Game/" + GAME_FOLDER + "/".
    static std::string SUBGAME_RESOURCES_DIRECTORY;

    static void SetGameFolderName(const std::string& gameName);

    // The asset at a project path (type: a registered asset type name, or
    // empty for any); null when no allowed source has it.
    static engine::Ref<engine::Asset> Load(const std::string& type, const std::string& asset, bool isMainApp = false);
    static engine::Ref<engine::Asset> Load(const std::string& assetName) { return Load("", assetName, false); }
    template <typename T>
    static T* Load(const std::string& asset, bool isMainApp) {
        return dynamic_cast<T*>(Load("", asset, isMainApp).get());
    }
    // "Assets/MainApp/" + assetName from the main application's pack.
    static engine::Ref<engine::Asset> LoadMainAppResource(const std::string& type, const std::string& assetName);
    static engine::Ref<engine::Asset> LoadMainAppResource(const std::string& assetName) {
        return LoadMainAppResource("", assetName);
    }
    // "Assets/VKLibraryVelorContainerCore/" + assetName, from the main pack.
    static engine::Ref<engine::Asset> LoadContainerResource(const std::string& type, const std::string& assetName);
    static engine::Ref<engine::Asset> LoadContainerResource(const std::string& assetName) {
        return LoadContainerResource("", assetName);
    }
    // SUBGAME_RESOURCES_DIRECTORY + assetName.
    static engine::Ref<engine::Asset> LoadByRelativePath(const std::string& type, const std::string& assetName);
    static engine::Ref<engine::Asset> LoadByRelativePath(const std::string& assetName) {
        return LoadByRelativePath("", assetName);
    }
    // A built-in resource: the path made relative to "Assets/Resources/",
    // without its extension.
    static engine::Ref<engine::Asset> LoadResources(const std::string& type, const std::string& asset);

    // Built-in resources first (when the pattern allows), then the packs.
    static AssetPromise LoadPromise(const std::string& type, const std::string& asset, bool isMainApp = false,
                                    RetryHook onClickRetry = {});
    static AssetPromise LoadByRelativePathPromise(const std::string& type, const std::string& assetName,
                                                  RetryHook onClickRetry = {});
    // All in path order, or the first rejection.
    static engine::Promise<std::vector<engine::Ref<engine::Asset>>> LoadByRelativePathPromiseAll(
        const std::vector<std::string>& paths);
    static AssetPromise LoadMainAppResourcePromise(const std::string& type, const std::string& assetName);

    // The whole file; nullopt for an empty name or a missing file.
    static std::optional<std::string> LoadTextFile(const std::string& file_name);
    static std::optional<std::string> LoadByteFile(const std::string& file_name);
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

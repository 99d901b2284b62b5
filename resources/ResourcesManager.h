#pragma once
// Loads an asset by project path from the sub-game's pack, the main
// application's pack or the built-in resources, as the installed load
// pattern allows. The path's prefix chooses the pack: "Assets/MainApp/"
// (or isMainApp) the main one, anything else the sub-game's.
#include <memory>
#include <string>

#include "engine/core/Asset.h"
#include "resources/ILoadPattern.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class ResourcesManager {
public:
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
    // "Assets/MainApp/" + assetName from the main application's pack.
    static engine::Ref<engine::Asset> LoadMainAppResource(const std::string& type, const std::string& assetName);
    // A built-in resource: the path made relative to "Assets/Resources/",
    // without its extension.
    static engine::Ref<engine::Asset> LoadResources(const std::string& type, const std::string& asset);
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

#pragma once
// Where packs live and how their files are named. A pack P (always in lower
// case in paths) is the folder root + "/" + lower(P) + "/", with root the
// live bundle root PATH (persistent data folder + "/AssetBundle") or the
// shipped one INITIAL_PATH (shipped data folder + "/AssetBundle"); live
// paths point into the shipped folder unless the settings' IsNeedHotFix is on.
//
// Every pack and file name that becomes a path passes through the path
// builders here and is checked once: a pack name is one plain folder name,
// a file name a relative path inside the pack ("/" between parts, no "."
// or ".." part, no backslash, not absolute). A refused name gives the empty
// path, with an error line, so nothing outside the pack folder is touched.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Coroutine.h"
#include "resources/ResourcesManifest.h"
#include "resources/ResourcesPackages.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace AssetBundleBrowser::AssetBundlePacker {

class Common {
public:
    static constexpr const char* EXTENSION = "_ab";
    static constexpr const char* NATIVE_MANIFEST_EXTENSION = ".manifest";
    static constexpr const char* ROOT_FOLDER_NAME = "AssetBundle";
    static constexpr const char* MAIN_MANIFEST_FILE_NAME = "AssetBundle";
    static constexpr const char* RESOURCES_MANIFEST_FILE_NAME = "ResourcesManifest.cfg";
    static constexpr const char* RESOURCES_PACKAGE_FILE_NAME = "ResourcesPackage.cfg";
    static constexpr const char* MAINAPP = "mainapp";
    // The two configuration files of a pack, in copy order.
    static constexpr std::array<const char*, 2> MAIN_CONFIG_NAME_ARRAY = {"AssetBundle", "ResourcesManifest.cfg"};

    // The folders, read from the application's paths when asked.
    static std::string PATH();
    static std::string INITIAL_PATH();
    static std::string CACHE_PATH();
    static std::string DOWNLOADCACHE_FILE_PATH();

    // Live path of a pack file: (IsNeedHotFix ? PATH : INITIAL_PATH) + "/" +
    // lower(pack) + "/" + file; empty when either name is refused.
    static std::string GetFileFullName(const std::string& file, const std::string& gamename);
    // INITIAL_PATH + "/" + lower(pack) + "/" + file.
    static std::string GetInitialFileFullName(const std::string& file, const std::string& gamename);
    // CACHE_PATH + "/" + lower(pack) + "/" + file.
    static std::string GetCacheFileFullName(const std::string& file, const std::string& gamename);
    // root + "/" + lower(pack) + "/" + file, for any root; empty when refused.
    static std::string PackFilePath(const std::string& root, const std::string& file, const std::string& gamename);
    // Whether the settings point live paths at the persistent folder (true
    // when there are no settings).
    static bool IsNeedHotFix();

    // url + ("/" unless it ends in one) + "AssetBundle/".
    static std::string CalcAssetBundleDownloadURL(const std::string& url);
    // Names from the root object down to this one, joined by "/".
    static std::string CalcTransformHierarchyPath(const engine::Transform* transform);

    static engine::Ref<engine::AssetBundleManifest> LoadMainManifest(const std::string& gameName);
    // A missing file logs "No file exist: " + path; none when unreadable.
    static engine::Ref<engine::AssetBundleManifest> LoadMainManifestByPath(std::string full_name);
    static std::shared_ptr<ResourcesManifest> LoadResourcesManifest(const std::string& gameName);
    static std::shared_ptr<ResourcesManifest> LoadResourcesManifestByPath(const std::string& full_name);
    // Never null: empty when the file is missing or bad.
    static std::shared_ptr<ResourcesPackages> LoadResourcesPackages(const std::string& gameName);
    static std::shared_ptr<ResourcesPackages> LoadResourcesPackagesByPath(const std::string& full_name);

    // Frame routines copying one file to a writable path; `done` hears
    // whether the destination was written.
    static engine::Routine StartCopyFile(std::string str, std::string dest, std::function<void(bool)> done = {});
    static engine::Routine StartCopyInitialFile(std::string local_name, std::string gameName,
                                                std::function<void(bool)> done = {});

    // Instantiates the template at a project path under `parent` and puts
    // the localised word into every text below it whose object name starts
    // with "@"; null when the template cannot be loaded.
    static engine::GameObject* InstantiateDump(const std::string& path, engine::Transform* parent);

    // A bundle or file name inside a pack: relative, "/" between non-empty
    // parts, none of them "." or "..", no backslash.
    static bool IsSafeRelativeName(std::string_view name);
    // A pack (or game) name: one such part.
    static bool IsSafePackName(std::string_view name);

    // (base address, pack name) -> the pack's download folder address; empty
    // until the sub-game launcher installs its builder.
    using DownloadUrlFunc = std::function<std::string(const std::string& url, const std::string& gamename)>;
    static DownloadUrlFunc GetAssetBundleDownloadURLBySubGameFunc;

    static std::string Lower(std::string s);
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

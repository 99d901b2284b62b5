#pragma once
// Where packs live and how their files are named. A pack P (always in lower
// case in paths) is the folder root + "/" + lower(P) + "/", with root the
// live bundle root PATH (persistent data folder + "/AssetBundle") or the
// shipped one INITIAL_PATH (shipped data folder + "/AssetBundle").
#include <functional>
#include <string>
#include <string_view>

namespace AssetBundleBrowser::AssetBundlePacker {

class Common {
public:
    static constexpr const char* ROOT_FOLDER_NAME = "AssetBundle";
    static constexpr const char* MAIN_MANIFEST_FILE_NAME = "AssetBundle";
    static constexpr const char* RESOURCES_MANIFEST_FILE_NAME = "ResourcesManifest.cfg";
    static constexpr const char* RESOURCES_PACKAGE_FILE_NAME = "ResourcesPackage.cfg";
    static constexpr const char* MAINAPP = "mainapp";

    // The folders, read from the application's paths when asked.
    static std::string PATH();
    static std::string INITIAL_PATH();
    static std::string CACHE_PATH();

    // PATH + "/" + lower(pack) + "/" + name.
    static std::string GetFileFullName(const std::string& name, const std::string& pack);
    // The same below INITIAL_PATH.
    static std::string GetInitialFileFullName(const std::string& name, const std::string& pack);

    // A name that comes from a pack index or a server (a bundle or pack
    // name) and goes into a path: relative, "/" between non-empty parts,
    // none of them "." or "..", no backslash.
    static bool IsSafeRelativeName(std::string_view name);

    // (base address, pack name) -> the pack's download folder address; empty
    // until the sub-game launcher installs its builder.
    using DownloadUrlFunc = std::function<std::string(const std::string& url, const std::string& gamename)>;
    static DownloadUrlFunc GetAssetBundleDownloadURLBySubGameFunc;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

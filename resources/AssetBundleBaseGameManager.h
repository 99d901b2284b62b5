#pragma once
// The common part of the two bundle managers (the main application's pack
// "mainapp" and the current sub-game's): start-up of a pack (first-run and
// upgrade copy of the shipped pack, version check, manifests), readiness,
// the error report, and loads of bundles, assets and scenes. The statics
// exist once per manager type.
//
// What callers may rely on:
// - After any copy of the shipped pack the index in use is the one read
//   from the live folder after the copy, so its CRCs and tables match the
//   bundle files.
// - A copy clears each bundle folder once per run, before copying any
//   bundle, and never the pack root.
// - Bundles, and the bundles they depend on, are looked up in the sub-game
//   manager first and the main manager second; each manager opens only
//   bundles whose lower-case name contains its pack name. A bundle whose
//   file does not match the index's CRC is not opened.
// - A bundle missing from the persistent folder is copied from the shipped
//   folder when first needed (a local file copy; the frame is not left).
// - Every promise settles: it resolves with the object or rejects.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/MonoSingleton.h"
#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/ComponentType.h"
#include "engine/core/Coroutine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/promise/Promise.h"
#include "resources/Common.h"
#include "resources/FileHelper.h"
#include "resources/ResourcesManifest.h"
#include "resources/ResourcesPackages.h"
#include "resources/emErrorCode.h"

namespace AssetBundleBrowser::AssetBundlePacker {

// The two managers' shared lookups (AssetBundleManager.cpp): a bundle opened
// by the sub-game manager, else by the main one; and whether an asset of the
// sub-game should come from the main pack instead.
engine::AssetBundle* OpenBundleInManagers(const std::string& name);
bool ShouldFallbackFromMainPack(const std::string& mainAsset, const std::string& asset);

template <typename T>
class AssetBundleBaseGameManager : public MonoSingleton<T> {
public:
    using AssetPromise = engine::Promise<engine::Ref<engine::Asset>>;
    using BundlePromise = engine::Promise<engine::Ref<engine::AssetBundle>>;
    // The retry prompt: called with a callback that takes the player's answer.
    using RetryCallback = std::function<void(bool)>;
    using RetryHook = std::function<void(RetryCallback)>;

    // The pack served (lower case); empty before the first launch.
    std::string GamePackName;
    // "Version" of the pack index after the last successful start-up.
    std::uint32_t Version = 0;
    bool IsReady() const { return isReady_; }
    emErrorCode ErrorCode() const { return errorCode_; }
    bool IsFailed() const { return errorCode_ != emErrorCode::None; }
    // Ready or failed: what the boot, the game switch and the sub-game Lua
    // restart poll once per frame.
    bool WaitForLaunch() const { return IsReady() || IsFailed(); }
    engine::AssetBundleManifest* MainManifest() const { return mainManifest_.get(); }
    const std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest>& ResourcesManifest() const {
        return resourcesManifest_;
    }
    const std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesPackages>& ResourcesPackages() const {
        return resourcesPackages_;
    }

    // The live pack folder, always below the persistent bundle root.
    std::string ResRoot() const { return Common::PATH() + "/" + Common::Lower(GamePackName) + "/"; }
    static std::string IsCacheClearedKey() { return "IsCleared_" + engine::Application::version(); }
    std::string IsCopiedAllInitialFilesKey() const { return GamePackName + "_CopyAllInitialFiles_IsFinished"; }
    std::string CopiedVersionKey() const { return "Copied_Version_" + GamePackName; }

    // The bundles this manager type has opened.
    static std::map<std::string, engine::Ref<engine::AssetBundle>>& assetbundleDic() {
        RegisterStatics();
        return bundles_;
    }
    // The first retry prompt ever handed to a promise load.
    static RetryHook& OnClickRetry() {
        RegisterStatics();
        return onClickRetry_;
    }

    // Sets the code and logs the warning "[AssetBundleError] - <code>\n<message>".
    void Error(emErrorCode ec, const std::string& message) {
        errorCode_ = ec;
        std::string text = "[AssetBundleError] - " + std::string(engine::EnumNamesOf<emErrorCode>().NameOf(
                                                         static_cast<std::int64_t>(ec)));
        if (!message.empty()) text += "\n" + message;
        engine::Debug::LogWarning(text);
    }
    void Error(const std::string& msg, const std::function<void(std::exception_ptr)>& onError, bool logError) {
        if (onError) onError(std::make_exception_ptr(std::runtime_error(msg)));
        if (logError) engine::Debug::LogError(msg);
    }

    // ---- start-up -----------------------------------------------------------

    // First run, upgrade and interrupted copies bring the shipped pack into
    // the live folder; then the manifests are loaded.
    virtual engine::Routine Preprocess() {
        const std::string pack = Common::Lower(GamePackName);
        std::error_code ec;
        std::filesystem::create_directories(ResRoot(), ec);
        std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> current;
        bool copy = false;
        const std::string live = Common::GetFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, pack);
        if (live.empty() || !std::filesystem::exists(live, ec)) {
            copy = true;
        } else {
            const std::string cached = Common::GetCacheFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, pack);
            co_yield Common::StartCopyFile(Common::GetInitialFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, pack),
                                           cached);
            auto shipped = Common::LoadResourcesManifestByPath(cached);
            if (shipped) {
                current = Common::LoadResourcesManifestByPath(live);
                const std::uint32_t shippedVersion = shipped->RawData.Version;
                SettingAsset* settings = SettingReader::ScriptableObject();
                if (!current) {
                    engine::Debug::Log(pack + "  COPY TRUE: ResourcesManifest Null");
                    copy = true;
                } else if (current->RawData.Version < shippedVersion) {
                    engine::Debug::Log(pack + "  COPY TRUE: Current Version smaller than Resource Version :" +
                                       std::to_string(current->RawData.Version) + "  <  " +
                                       std::to_string(shippedVersion));
                    copy = true;
                } else if (current->RawData.Version == shippedVersion &&
                           engine::PlayerPrefs::GetInt(IsCopiedAllInitialFilesKey(), 1) == 0) {
                    engine::Debug::Log(pack + "  COPY TRUE: Current Version == Resource Version :" +
                                       std::to_string(current->RawData.Version) + "  ==  " +
                                       std::to_string(shippedVersion) + "     " + IsCopiedAllInitialFilesKey() + ":0");
                    copy = true;
                } else if (settings && settings->isSingleGameApp &&
                           engine::Application::version() != engine::PlayerPrefs::GetString(CopiedVersionKey())) {
                    engine::Debug::Log(pack + "  do_initial_copy ===> Sub true");
                    copy = true;
                    settings->IsNeedHotFix = true;
                }
            }
            if (!cached.empty()) std::filesystem::remove(cached, ec);
        }
        if (copy) {
            co_yield CopyAllInitialFiles(current);
            // The copy replaced the index: what it read before is stale.
            current = nullptr;
        }
        if (!PreprocessFinished(current)) engine::Debug::LogError(pack + "  assetbundle manager Launch Fail!");
    }

    // Copies the shipped pack's configuration files and then the bundles of
    // the index just copied (those whose name starts with the pack name).
    virtual engine::Routine CopyAllInitialFiles(std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> current) {
        const std::string pack = Common::Lower(GamePackName);
        engine::Debug::Log(pack + "  Start => CopyAllInitialFiles");
        engine::PlayerPrefs::SetInt(IsCopiedAllInitialFilesKey(), 0);
        bool configCopied = true;
        for (const char* name : Common::MAIN_CONFIG_NAME_ARRAY) {
            bool ok = false;
            co_yield Common::StartCopyInitialFile(name, pack, [&ok](bool copied) { ok = copied; });
            configCopied = configCopied && ok;
        }
        // The bundles to copy are those of the index now live, whatever was
        // live before.
        auto copied = Common::LoadResourcesManifest(pack);
        if (copied) current = copied;
        if (!current || !configCopied) {
            engine::Debug::LogWarning(pack + "  Can't load ResourcesManifest file!");
            co_return;
        }
        if (!Common::IsNeedHotFix()) {
            engine::PlayerPrefs::SetInt(IsCopiedAllInitialFilesKey(), 1);
            co_return;
        }
        engine::Debug::Log(pack + "   => CopyAllInitialFiles : copy assetbundle");
        SettingAsset* settings = SettingReader::ScriptableObject();
        const bool realtime = settings && settings->IsRealtimeHotFix;
        const std::filesystem::path root = std::filesystem::path(ResRoot()).lexically_normal();
        // Old versions' files go with their folders. Every folder is cleared
        // once, before any bundle is copied (a folder may hold another's
        // subfolder), and never the pack root, which holds the configuration
        // files just copied.
        std::vector<std::string> names;
        std::set<std::filesystem::path> folders;
        for (const auto& [name, record] : current->RawData.AssetBundles) {
            if (Common::Lower(name).rfind(pack, 0) != 0) continue;
            const std::string file = Common::PackFilePath(Common::PATH(), name, pack);
            if (file.empty()) continue;
            names.push_back(name);
            const std::filesystem::path folder = std::filesystem::path(file).parent_path().lexically_normal();
            if (folder != root && IsBelow(folder, root)) folders.insert(folder);
        }
        for (const std::filesystem::path& folder : folders) {
            std::error_code ec;
            if (!std::filesystem::exists(folder, ec)) continue;
            engine::Debug::Log(pack + "   Delete directory:" + folder.string());
            std::filesystem::remove_all(folder, ec);
        }
        bool allCopied = true;
        for (const std::string& name : names) {
            engine::Debug::Log(pack + "    => CopyAllInitialFiles : " + name);
            std::error_code ec;
            std::filesystem::create_directories(
                std::filesystem::path(Common::PackFilePath(Common::PATH(), name, pack)).parent_path(), ec);
            if (realtime) {
                co_yield nullptr;
                continue;
            }
            bool ok = false;
            co_yield Common::StartCopyInitialFile(name, pack, [&ok](bool done) { ok = done; });
            allCopied = allCopied && ok;
        }
        if (!allCopied) {
            // The flag stays 0, so the next start copies again.
            engine::Debug::LogWarning(pack + "  CopyAllInitialFiles: some bundles were not copied");
            co_return;
        }
        engine::PlayerPrefs::SetInt(IsCopiedAllInitialFilesKey(), 1);
        engine::PlayerPrefs::SetString(CopiedVersionKey(), engine::Application::version());
        engine::Debug::Log(pack + " => CopyAllInitialFiles End");
    }

    // Loads the main manifest, the pack index (the one given, else the live
    // one) and the package list; false with the error code set on failure.
    bool PreprocessFinished(std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> current) {
        const std::string pack = Common::Lower(GamePackName);
        mainManifest_ = Common::LoadMainManifest(pack);
        if (!mainManifest_) {
            Error(emErrorCode::LoadMainManifestFailed, GamePackName + " Can't load MainManifest file!");
            return false;
        }
        resourcesManifest_ = current ? current : Common::LoadResourcesManifest(pack);
        if (!resourcesManifest_) {
            Error(emErrorCode::LoadResourcesManiFestFailed, GamePackName + " Can't load ResourcesInfo file!");
            return false;
        }
        resourcesPackages_ = Common::LoadResourcesPackages(pack);
        Version = resourcesManifest_->RawData.Version;
        isReady_ = errorCode_ == emErrorCode::None;
        engine::Debug::Log(GamePackName + " AssetbundleSubGameManager launch finish:" + pack);
        return true;
    }

    // ---- bundles ------------------------------------------------------------

    // Opens a bundle of the pack `subapp` (or answers the one opened before):
    // null unless the name contains the pack name; a missing live file is
    // copied from the shipped folder first; the file must match the CRC the
    // index records.
    engine::AssetBundle* LoadAssetBundle(const std::string& assetbundlename, const std::string& subapp) {
        if (assetbundlename.empty() || !mainManifest_) return nullptr;
        auto& bundles = assetbundleDic();
        if (auto found = bundles.find(assetbundlename); found != bundles.end() && found->second)
            return found->second.get();
        const std::string pack = Common::Lower(subapp);
        if (pack.empty() || Common::Lower(assetbundlename).find(pack) == std::string::npos) return nullptr;
        const std::string live = Common::GetFileFullName(assetbundlename, pack);
        if (live.empty()) return nullptr;
        std::uint32_t crc = 0;
        if (resourcesManifest_)
            if (const auto* record = resourcesManifest_->Find(assetbundlename)) crc = record->Crc;
        std::error_code ec;
        engine::AssetBundle* bundle = nullptr;
        if (std::filesystem::is_regular_file(live, ec)) {
            bundle = engine::AssetBundle::LoadFromFile(live, crc);
        } else {
            const std::string shipped = Common::GetInitialFileFullName(assetbundlename, pack);
            const std::string persistent = Common::PackFilePath(Common::PATH(), assetbundlename, pack);
            if (std::filesystem::is_regular_file(shipped, ec) &&
                FileHelper::SyncCopyStreamingAssetsToFile(shipped, persistent))
                bundle = engine::AssetBundle::LoadFromFile(persistent, crc);
        }
        if (bundle) bundles[assetbundlename] = engine::Ref<engine::AssetBundle>(bundle);
        return bundle;
    }
    // This manager's own pack ("mainapp" for the main manager).
    virtual engine::AssetBundle* LoadAssetBundle(const std::string& assetBundleName) {
        return LoadAssetBundle(assetBundleName, Common::MAINAPP);
    }

    // Opens every dependency the main manifest lists (sub-game manager
    // first, then the main one), then the bundle itself.
    engine::AssetBundle* LoadAssetBundleAndDependencies(const std::string& assetbundlename, bool isLogError) {
        if (assetbundlename.empty()) {
            engine::Debug::LogError("assetbundlename is null!");
            return nullptr;
        }
        if (!mainManifest_) {
            engine::Debug::LogError("Main manifest is null!");
            return nullptr;
        }
        for (const std::string& dependency : mainManifest_->GetAllDependencies(assetbundlename)) {
            if (OpenBundleInManagers(dependency)) continue;
            if (isLogError)
                engine::Debug::LogError(assetbundlename + "'s Dependencie AssetBundle can't find. Name is " +
                                        dependency + "!");
            return nullptr;
        }
        return OpenBundleInManagers(assetbundlename);
    }

    // Resolves with the bundle when it opens now; otherwise the fall-back
    // settles it (the default one rejects).
    BundlePromise LoadAssetBundlePromise(const std::string& assetbundleName) {
        if (engine::AssetBundle* bundle = LoadAssetBundle(assetbundleName, Common::Lower(GamePackName)))
            return BundlePromise::Resolved(engine::Ref<engine::AssetBundle>(bundle));
        return BundlePromise::Create([this, name = assetbundleName](auto resolve, auto reject) {
            PreloadFallback(name, resolve, reject);
        });
    }

    // The names of the bundle's assets; nullopt when it cannot be opened.
    std::optional<std::vector<std::string>> FindAllAssetNames(const std::string& assetbundlename) {
        engine::AssetBundle* bundle = LoadAssetBundle(assetbundlename);
        if (!bundle) return std::nullopt;
        return bundle->GetAllAssetNames();
    }

    // ---- assets -------------------------------------------------------------

    // The asset at a project path (any letter case) of a type ("" for any):
    // asked of the first of its bundles that opens; null when not ready or
    // no bundle opens.
    engine::Ref<engine::Asset> LoadAsset(const std::string& type, const std::string& asset) {
        if (!IsReady()) return nullptr;
        try {
            const std::string path = Common::Lower(asset);
            for (const std::string& name : BundlesOf(path))
                if (engine::AssetBundle* bundle = LoadAssetBundleAndDependencies(name, true))
                    return bundle->LoadAsset(path, type);
        } catch (const std::exception& e) {
            engine::Debug::LogError("AssetBundleSubGameManager.LoadAsset is falid!  " + std::string(e.what()) + "\n" +
                                    engine::CaptureStackTrace());
        }
        return nullptr;
    }
    engine::Ref<engine::Asset> LoadAsset(const std::string& asset) { return LoadAsset("", asset); }
    template <typename U>
    U* LoadAs(const std::string& asset) {
        return dynamic_cast<U*>(LoadAsset("", asset).get());
    }

    // The same walk; the first bundle that opens starts an asynchronous load.
    std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(const std::string& type, const std::string& asset) {
        if (!IsReady()) return nullptr;
        try {
            const std::string path = Common::Lower(asset);
            for (const std::string& name : BundlesOf(path))
                if (engine::AssetBundle* bundle = LoadAssetBundleAndDependencies(name, true))
                    return bundle->LoadAssetAsync(path, type);
        } catch (const std::exception& e) {
            engine::Debug::LogError("AssetBundleSubGameManager.LoadAsset is falid!\n" + std::string(e.what()));
        }
        return nullptr;
    }

    // The path as given (not lower-cased); when no bundle of it opens, the
    // preloader is asked to bring them and the answer is null.
    engine::Ref<engine::Asset> TryLoadAsset(const std::string& type, const std::string& asset) {
        const std::vector<std::string> names = BundlesOf(asset);
        if (names.empty()) return nullptr;
        for (const std::string& name : names)
            if (engine::AssetBundle* bundle = LoadAssetBundleAndDependencies(name, true))
                return bundle->LoadAsset(asset, type);
        PreloadBundles(names);
        return nullptr;
    }

    // Settles with the asset, or rejects: not ready, no bundle lists it, or
    // its bundle cannot be brought (after the retry prompt, when given,
    // answers no).
    AssetPromise LoadAssetPromise(const std::string& type, const std::string& asset, RetryHook onClickRetry = {}) {
        if (!OnClickRetry() && onClickRetry) OnClickRetry() = onClickRetry;
        return AssetPromise::Create([this, type, asset, onClickRetry](auto resolve, auto reject) {
            if (!IsReady()) {
                reject(std::make_exception_ptr(std::runtime_error(TypeName() + " is NOT ready")));
                return;
            }
            const std::string path = Common::Lower(asset);
            const std::vector<std::string> names = BundlesOf(path);
            for (const std::string& name : names) {
                if (engine::AssetBundle* bundle = LoadAssetBundleAndDependencies(name, false)) {
                    if (engine::Ref<engine::Asset> found = bundle->LoadAsset(path, type)) {
                        resolve(found);
                        return;
                    }
                    break;
                }
            }
            if (names.empty()) {
                reject(std::make_exception_ptr(std::runtime_error("can NOT find asset's assetbundles:" + asset)));
                return;
            }
            const std::string first = names.front();
            LoadAssetBundlePromise(first).Then(
                [resolve, reject, path, type, first](const engine::Ref<engine::AssetBundle>& bundle) {
                    engine::Ref<engine::Asset> found = bundle ? bundle->LoadAsset(path, type) : nullptr;
                    if (found) resolve(found);
                    else
                        reject(std::make_exception_ptr(
                            std::runtime_error("the bundle " + first + " does not hold " + path)));
                },
                [this, resolve, reject, type, asset, onClickRetry](std::exception_ptr error) {
                    try {
                        if (!onClickRetry) {
                            reject(error);
                            return;
                        }
                        onClickRetry([this, resolve, reject, type, asset, onClickRetry, error](bool retry) {
                            if (!retry) {
                                reject(error);
                                return;
                            }
                            LoadAssetPromise(type, asset, onClickRetry)
                                .Then([resolve](const engine::Ref<engine::Asset>& a) { resolve(a); },
                                      [reject](std::exception_ptr e) { reject(e); });
                        });
                    } catch (...) {
                        reject(std::current_exception());
                    }
                });
        });
    }

    // Ready, launched, and one of the asset's bundles belongs to this pack.
    bool HasAsset(const std::string& asset) const {
        if (!IsReady() || GamePackName.empty() || !resourcesManifest_) return false;
        const std::string pack = Common::Lower(GamePackName);
        auto names = resourcesManifest_->GetAllAssetBundleName(Common::Lower(asset));
        if (!names) return false;
        return std::any_of(names->begin(), names->end(),
                           [&](const std::string& n) { return Common::Lower(n).find(pack) != std::string::npos; });
    }
    // The main manager has mainAsset and the sub-game manager lacks asset.
    static bool ShouldFallbackFromMain(const std::string& mainAsset, const std::string& asset) {
        return ShouldFallbackFromMainPack(mainAsset, asset);
    }
    // Ready and the bundle's live file exists in this manager's own pack.
    bool IsExist(const std::string& assetbundlename) const {
        if (!IsReady() || assetbundlename.empty() || GamePackName.empty()) return false;
        const std::string file = Common::GetFileFullName(assetbundlename, GamePackName);
        std::error_code ec;
        return !file.empty() && std::filesystem::is_regular_file(file, ec);
    }
    // The path as given.
    bool IsAssetExist(const std::string& asset) const {
        if (!IsReady()) return false;
        for (const std::string& name : BundlesOf(asset))
            if (IsExist(name)) return true;
        return false;
    }

    // ---- scenes -------------------------------------------------------------

    std::shared_ptr<engine::AsyncOperation> LoadSceneAsync(const std::string& scene_name,
                                                           engine::LoadSceneMode mode = engine::LoadSceneMode::Single) {
        if (!IsReady() || !resourcesManifest_) return nullptr;
        try {
            const std::string bundle = resourcesManifest_->GetAssetBundleNameBySceneLevelName(scene_name);
            if (bundle.empty()) return nullptr;
            if (!LoadAssetBundleAndDependencies(bundle, true)) {
                engine::Debug::LogWarning("AssetBundleManager.LoadScene() - Can't Load AssetBundle(" + bundle + ")");
                return nullptr;
            }
            return engine::SceneManager::LoadSceneAsync(scene_name, mode);
        } catch (const std::exception& e) {
            engine::Debug::LogError("AssetBundleManager.LoadAsset is falid!\n" + std::string(e.what()));
        }
        return nullptr;
    }
    bool CheckIsSceneReady(const std::string& sceneName) {
        if (!resourcesManifest_) return false;
        const std::string bundle = resourcesManifest_->GetAssetBundleNameBySceneLevelName(sceneName);
        if (bundle.empty()) return false;
        if (LoadAssetBundleAndDependencies(bundle, false)) return true;
        engine::Debug::LogWarning("AssetBundleManager.LoadScene() - Can't Load AssetBundle(" + bundle + ")");
        return false;
    }
    bool IsSceneExist(const std::string& scene_name) const {
        return resourcesManifest_ && !resourcesManifest_->GetAssetBundleNameBySceneLevelName(scene_name).empty();
    }

    // ---- lookups ------------------------------------------------------------

    std::optional<std::vector<std::string>> FindAllAssetBundleNameByAsset(const std::string& asset) const {
        if (!IsReady()) {
            engine::Debug::LogError(TypeName() + " not ready, can not load " + asset);
            return std::nullopt;
        }
        if (!resourcesManifest_) {
            engine::Debug::LogError("ResourceManifest is null, can not load " + asset);
            return std::nullopt;
        }
        return resourcesManifest_->GetAllAssetBundleName(asset);
    }
    std::string FindAssetBundleNameByScene(const std::string& scene_name) const {
        if (!IsReady()) {
            engine::Debug::LogError(TypeName() + " is not ready");
            return {};
        }
        if (!resourcesManifest_) {
            engine::Debug::LogError(TypeName() + " ResourcesManifest is null");
            return {};
        }
        return resourcesManifest_->GetAssetBundleNameBySceneLevelName(scene_name);
    }
    // The first bundle of each asset of the package, each once; nullopt when
    // not ready, the package is unknown or lists nothing that is packed.
    std::optional<std::vector<std::string>> FindAllAssetBundleFilesNameByPackage(const std::string& package_name) const {
        if (!IsReady() || !resourcesPackages_ || !resourcesManifest_) return std::nullopt;
        const auto* package = resourcesPackages_->Find(package_name);
        if (!package) return std::nullopt;
        std::vector<std::string> out;
        for (const std::string& asset : package->AssetList) {
            auto names = resourcesManifest_->GetAllAssetBundleName(asset);
            if (!names || names->empty() || names->front().empty()) continue;
            if (std::find(out.begin(), out.end(), names->front()) == out.end()) out.push_back(names->front());
        }
        if (out.empty()) return std::nullopt;
        return out;
    }

    static std::string TypeName() { return engine::TypeOf<T>().shortName; }

    // ---- preloading -----------------------------------------------------------
    //
    // Frame-driven routines that open the pack's bundles through bundle web
    // requests, each checked against the CRC the pack index records, and
    // register them in assetbundleDic(). Main thread only.
    //
    // What callers may rely on:
    // - Bundle files on the device (every address built here is a local
    //   path) never need the network; only a remote address given to
    //   PreloadAssetBundleCoroutine asks for internet reachability first.
    // - A bundle is opened only when its CRC is known: the index's for a
    //   listed bundle, none needed for the manifest bundle "AssetBundle"
    //   (which the index cannot list). A bundle the index does not list, or
    //   any bundle while no index is loaded, fails without a request.
    // - One request per address at a time: a second preload of an address
    //   in flight waits for the first one's final outcome (after its
    //   retry) and reports that outcome itself; the bundle is taken out of
    //   the request once, and kept on the shared entry.
    // - A failure other than a 404 is tried once more with the same CRC;
    //   the final failure is reported once, and the entry leaves the table,
    //   so a later preload of that address asks again.
    // - Every wait ends: a retry prompt that answers no ends the index
    //   loads, the network check without a prompt ends at once, and a
    //   preload whose routine is stopped (a relaunch stops the manager's
    //   routines) ends its waiters with a failure.
    using BundleCallback = std::function<void(const engine::Ref<engine::AssetBundle>&)>;
    using BundlesCallback = std::function<void(const std::vector<engine::Ref<engine::AssetBundle>>&)>;
    using ProgressCallback = std::function<void(float)>;
    using FailureCallback = std::function<void(std::exception_ptr)>;

    // One preload of an address, shared by everyone who waits for it.
    struct PreloadRequest {
        std::shared_ptr<engine::WebRequest> request;  // the attempt in flight
        bool done = false;                            // the outcome below is final
        engine::Ref<engine::AssetBundle> bundle;      // on success
        std::string error;                            // on failure
    };
    // Preloads in flight, by address.
    std::map<std::string, std::shared_ptr<PreloadRequest>> mCacheRequests;
    bool hasInput = false;

    static constexpr std::int32_t MAX_RETRY_COUNT = 2;
    static constexpr int kPreloadRedirectLimit = 5;
    static constexpr int kPreloadTimeout = 60;

    // The device file a preload of a bundle of this pack reads; "" when the
    // name cannot be a file of the pack.
    std::string PreloadPath(const std::string& assetbundleName) const {
        if (GamePackName.empty()) return {};
        return Common::GetFileFullName(assetbundleName, GamePackName);
    }

    // One bundle. The callbacks may be empty. retriedCount counts the
    // attempts made before this one.
    engine::Routine PreloadAssetBundleCoroutine(std::string assetbundleName, std::string path, BundleCallback onSucceed,
                                                ProgressCallback progressAction, FailureCallback onError,
                                                bool retry = true, int retriedCount = 0) {
        auto fail = [&onError](const std::string& message) {
            if (onError) onError(std::make_exception_ptr(std::runtime_error(message)));
        };
        if (!engine::WebRequest::LocalPathOf(path) &&
            engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
            fail("NetworkReachability.NotReachable : " + assetbundleName);
            co_return;
        }
        const std::string pack = Common::Lower(GamePackName);
        const bool isManifest = assetbundleName == Common::MAIN_MANIFEST_FILE_NAME;
        if (path.empty() || (!isManifest && (pack.empty() || assetbundleName.find(pack) == std::string::npos))) {
            fail("Not support assetbundle name: " + assetbundleName);
            co_return;
        }
        auto& bundles = assetbundleDic();
        if (auto found = bundles.find(assetbundleName); found != bundles.end() && found->second) {
            engine::Ref<engine::AssetBundle> bundle = found->second;
            if (onSucceed) onSucceed(bundle);
            if (progressAction) progressAction(1);
            co_return;
        }
        std::shared_ptr<PreloadRequest> shared;
        if (auto inFlight = mCacheRequests.find(path); inFlight != mCacheRequests.end() && !inFlight->second->done)
            shared = inFlight->second;
        if (shared) {
            // The wait's lambda takes a plain pointer (`shared` keeps the
            // entry): GCC 12 destroys a by-value capture of a lambda written
            // inside a co_yield operand twice.
            const PreloadRequest* waitedFor = shared.get();
            co_yield engine::WaitUntil([waitedFor] { return waitedFor->done; });
            co_yield nullptr;
            if (shared->bundle) {
                if (onSucceed) onSucceed(shared->bundle);
                if (progressAction) progressAction(1);
            } else {
                fail(shared->error);
            }
            co_return;
        }
        std::uint32_t crc = 0;
        std::int64_t assetBundleSize = 0;
        if (!isManifest) {
            if (!resourcesManifest_) {
                engine::Debug::LogError("ResourcesManifest is NULLL");
                fail("ResourcesManifest is NULLL: " + assetbundleName + " cannot be checked");
                co_return;
            }
            const auto* record = resourcesManifest_->GetAssetBundleInfo(assetbundleName);
            if (!record || record->Crc == 0) {
                fail("No CRC to check " + assetbundleName + " against: the pack index does not list it");
                co_return;
            }
            crc = record->Crc;
            assetBundleSize = record->Size;
            engine::Debug::Log("INFO: " + record->ToString());
        }

        auto entry = std::make_shared<PreloadRequest>();
        mCacheRequests[path] = entry;
        // Ends the entry's waiters when this routine is stopped before the end.
        struct Settle {
            std::shared_ptr<PreloadRequest> entry;
            ~Settle() {
                if (entry->done) return;
                entry->error = "the preload of this bundle was stopped";
                entry->done = true;
                entry->request.reset();  // a request still running is aborted with it
            }
        } settle{entry};
        auto finish = [this, entry, path](std::string error) {
            entry->error = std::move(error);
            entry->done = true;
            entry->request.reset();
            if (auto it = mCacheRequests.find(path); it != mCacheRequests.end() && it->second == entry)
                mCacheRequests.erase(it);
        };

        for (;;) {
            auto request = std::make_shared<engine::WebRequest>(
                path, "GET", std::make_shared<engine::DownloadHandlerAssetBundle>(crc), nullptr);
            request->set_redirectLimit(kPreloadRedirectLimit);
            request->set_timeout(kPreloadTimeout);
            entry->request = request;
            request->SendWebRequest();
            while (!request->isDone()) {
                float progress = request->downloadProgress();
                if (progress == 0 && assetBundleSize != 0)
                    progress = static_cast<float>(static_cast<double>(request->downloadedBytes()) /
                                                  static_cast<double>(assetBundleSize));
                if (progressAction) progressAction(progress);
                co_yield nullptr;
            }
            co_yield nullptr;
            if (request->result() == engine::WebRequestResult::Success) {
                engine::Ref<engine::AssetBundle> bundle(engine::DownloadHandlerAssetBundle::GetContent(*request));
                if (!bundle) {
                    finish("request is not assetbundle");
                    fail(entry->error);
                    co_return;
                }
                engine::Debug::Log("DIG : ab cached ----> \n" + path);
                bundles[assetbundleName] = bundle;
                entry->bundle = bundle;
                finish("");
                if (onSucceed) onSucceed(bundle);
                if (progressAction) progressAction(1);
                co_return;
            }
            const bool notFound = request->responseCode() == 404;
            if (!notFound && retry) {
                ++retriedCount;
                engine::Debug::Log("Tried: " + std::to_string(retriedCount) + " --> " +
                                   std::to_string(MAX_RETRY_COUNT) + "\n" + path +
                                   "\nDownloading Count:" + std::to_string(mCacheRequests.size()));
                // The same CRC for every attempt, at once.
                if (retriedCount < MAX_RETRY_COUNT) continue;
            }
            const std::string message =
                request->error() + (notFound ? "\nCheck Fetch PATH:" : "\nError Fetch:") + path;
            finish(message);
            Error(message, onError, notFound);
            co_return;
        }
    }

    // A list of bundles of this pack, one after another; the first failure
    // ends the list. Progress is (bundles before + the running one's) / count.
    engine::Routine PreloadGivenAssetBundlesCoroutine(std::vector<std::string> assetbundles,
                                                      ProgressCallback loadProgressAction, BundlesCallback onFinished,
                                                      FailureCallback reject) {
        std::vector<engine::Ref<engine::AssetBundle>> loaded;
        std::exception_ptr failure;
        const float count = static_cast<float>(assetbundles.size());
        for (std::size_t i = 0; i < assetbundles.size(); ++i) {
            const std::string& name = assetbundles[i];
            const float before = static_cast<float>(i);
            co_yield PreloadAssetBundleCoroutine(
                name, PreloadPath(name), [&loaded](const engine::Ref<engine::AssetBundle>& b) { loaded.push_back(b); },
                [&](float p) {
                    if (loadProgressAction) loadProgressAction((before + p) / count);
                },
                [&failure](std::exception_ptr e) { failure = e; }, true, 0);
            if (failure) {
                if (reject) reject(failure);
                co_return;
            }
        }
        if (onFinished) onFinished(loaded);
    }

    // A bundle after the bundles it depends on (the main manifest's list).
    // Dependencies of another pack (the main application's shared bundles)
    // are opened where they live, by the managers' synchronous lookup;
    // those of this pack are preloaded.
    engine::Routine PreloadAssetBundleWithDependenciesCoroutine(std::string assetbundle, BundleCallback onFinished,
                                                                FailureCallback reject) {
        std::vector<std::string> dependencies;
        if (mainManifest_) dependencies = mainManifest_->GetAllDependencies(assetbundle);
        const std::string pack = Common::Lower(GamePackName);
        std::vector<std::string> own;
        std::size_t obtained = 0;
        for (const std::string& dependency : dependencies) {
            if (!pack.empty() && dependency.find(pack) != std::string::npos) own.push_back(dependency);
            else if (OpenBundleInManagers(dependency)) ++obtained;
        }
        std::exception_ptr failure;
        if (!own.empty() && obtained + own.size() == dependencies.size())
            co_yield PreloadGivenAssetBundlesCoroutine(
                own, {}, [&obtained](const auto& all) { obtained += all.size(); },
                [&failure](std::exception_ptr e) { failure = e; });
        if (obtained == dependencies.size()) {
            co_yield PreloadAssetBundleCoroutine(assetbundle, PreloadPath(assetbundle), onFinished, {}, reject, true, 0);
            co_return;
        }
        if (!reject) co_return;
        if (failure) reject(failure);
        else
            reject(std::make_exception_ptr(std::runtime_error("Download failed:\nDownloaded: " + std::to_string(obtained) +
                                                              "\nAll: " + std::to_string(dependencies.size()))));
    }

    // The bundles of a scene (its dependencies, then its own), when bundle
    // loading is on in the settings.
    engine::Routine PreloadSceneAssetBundles(std::string sceneName, ProgressCallback loadProgressAction) {
        SettingAsset* settings = SettingReader::ScriptableObject();
        if (settings && settings->isLoadFromAssetBundle) {
            const std::string bundle = FindAssetBundleNameByScene(sceneName);
            if (!bundle.empty()) {
                std::vector<std::string> names;
                if (mainManifest_) names = mainManifest_->GetAllDependencies(bundle);
                names.push_back(bundle);
                co_yield PreloadGivenAssetBundlesCoroutine(names, loadProgressAction, {}, {});
            }
        }
        co_yield nullptr;
    }

    // The index's bundles of one load order (or the embedded ones) that
    // belong to this pack.
    engine::Routine PreloadSameLoadOrderAssetBundles(int loadOrder, bool isGeneral, ProgressCallback loadProgressAction) {
        std::vector<std::string> names;
        if (resourcesManifest_) {
            const std::string pack = Common::Lower(GamePackName);
            for (const std::string& name : resourcesManifest_->GetSameLoadOrderAssetBundles(loadOrder, isGeneral))
                if (!pack.empty() && name.find(pack) != std::string::npos) names.push_back(name);
        }
        if (!names.empty()) co_yield PreloadGivenAssetBundlesCoroutine(names, loadProgressAction, {}, {});
        co_yield nullptr;
    }
    engine::Routine PreloadSameLoadOrderSceneAssetBunles(int loadOrder, bool isGeneral,
                                                         ProgressCallback loadProgressAction) {
        return PreloadSameLoadOrderAssetBundles(loadOrder, isGeneral, std::move(loadProgressAction));
    }

    // Every bundle of the main manifest (those the predicate keeps) that
    // belongs to this pack and is not loaded, one after another; OnUpdate
    // gets (position + 1, count kept, the running bundle's progress).
    engine::Routine PreloadAllAssetBundles(std::function<bool(const std::string&)> predicate,
                                           std::function<void(float, float, float)> OnUpdate) {
        std::vector<std::string> kept;
        if (mainManifest_)
            for (const std::string& name : mainManifest_->GetAllAssetBundles())
                if (!predicate || predicate(name)) kept.push_back(name);
        const std::string pack = Common::Lower(GamePackName);
        const float count = static_cast<float>(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::string& name = kept[i];
            if (pack.empty() || Common::Lower(name).find(pack) == std::string::npos || IsPreloaded(name)) continue;
            const float position = static_cast<float>(i + 1);
            co_yield PreloadAssetBundleCoroutine(
                name, PreloadPath(name), {},
                [&](float t) {
                    if (OnUpdate) OnUpdate(position, count, t);
                },
                {}, true, 0);
        }
        co_yield nullptr;
    }

    // The main manifest from the manifest bundle; a failure asks the retry
    // prompt, and a yes tries again.
    engine::Routine LoadMainManifest() {
        for (;;) {
            engine::Ref<engine::AssetBundle> bundle;
            co_yield PreloadAssetBundleCoroutine(
                Common::MAIN_MANIFEST_FILE_NAME, PreloadPath(Common::MAIN_MANIFEST_FILE_NAME),
                [&bundle](const engine::Ref<engine::AssetBundle>& b) { bundle = b; }, {},
                [](std::exception_ptr e) { engine::Debug::LogError(MessageOf(e)); }, true, 0);
            if (bundle) {
                mainManifest_ = engine::Ref<engine::AssetBundleManifest>(
                    bundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest"));
                bundle->Unload(false);
                assetbundleDic().erase(Common::MAIN_MANIFEST_FILE_NAME);
                co_return;
            }
            bool again = false;
            co_yield AskRetry(again);
            if (!again) co_return;
        }
    }

    // The pack index; a 404 ends, another failure (or text that does not
    // read as an index) asks the retry prompt.
    engine::Routine LoadResourcesManifest() {
        const std::string address = PreloadPath(Common::RESOURCES_MANIFEST_FILE_NAME);
        for (;;) {
            engine::Debug::Log("----> " + address);
            auto request = engine::WebRequest::Get(address);
            co_yield request->SendWebRequest();
            if (request->result() != engine::WebRequestResult::Success) {
                if (request->responseCode() == 404) {
                    engine::Debug::LogError("404: " + address);
                    co_return;
                }
            } else if (auto manifest = AssetBundleBrowser::AssetBundlePacker::ResourcesManifest::LoadContent(request->downloadHandler()->text())) {
                resourcesManifest_ = manifest;
                co_return;
            }
            bool again = false;
            co_yield AskRetry(again);
            if (!again) co_return;
        }
    }

    // The two index files, the package list and readiness, through the
    // preload path.
    engine::Routine PreloadInitialFiles() {
        co_yield LoadMainManifest();
        if (!mainManifest_) {
            engine::Debug::LogError("Not Main AssetBundle Loaded");
            co_return;
        }
        co_yield LoadResourcesManifest();
        if (!resourcesManifest_) {
            engine::Debug::LogError("Not ResourcesManifest Loaded");
            co_return;
        }
        // The main application's package list, whatever this manager's pack.
        resourcesPackages_ = Common::LoadResourcesPackages(Common::MAINAPP);
        Version = resourcesManifest_->RawData.Version;
        isReady_ = errorCode_ == emErrorCode::None;
    }

    // Ends once the network is reachable, asking the retry prompt after
    // every failed look; without a prompt it ends at once.
    engine::Routine CheckNetwork() {
        for (;;) {
            if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) {
                hasInput = false;
                co_return;
            }
            RetryHook& hook = OnClickRetry();
            if (!hook) {
                engine::Debug::LogWarning("CheckNetwork: the network is not reachable and no retry prompt is set");
                hasInput = false;
                co_return;
            }
            hook([this](bool clicked) {
                hasInput = true;
                engine::Debug::Log(std::string("Clicked: ") + (clicked ? "True" : "False"));
            });
            co_yield engine::WaitUntil([this] { return hasInput; });
            hasInput = false;
        }
    }

    // One bundle of the pack `subapp` through a bundle web request checked
    // against the CRC this manager's index gives its full name; none
    // when it cannot be had.
    engine::Routine LoadAssetBundleAsync(std::string assetbundlename, std::string subapp, BundleCallback onFinished) {
        auto finished = [&onFinished](const engine::Ref<engine::AssetBundle>& b) {
            if (onFinished) onFinished(b);
        };
        if (assetbundlename.empty() || !mainManifest_) {
            finished(nullptr);
            co_return;
        }
        auto& bundles = assetbundleDic();
        if (auto found = bundles.find(assetbundlename); found != bundles.end() && found->second) {
            finished(found->second);
            co_return;
        }
        const std::string pack = Common::Lower(subapp);
        if (pack.empty() || Common::Lower(assetbundlename).find(pack) == std::string::npos) {
            finished(nullptr);
            co_return;
        }
        const std::string address = Common::GetFileFullName(assetbundlename, pack);
        const std::uint32_t crc = resourcesManifest_ ? resourcesManifest_->GetAssetBundleCrc(assetbundlename) : 0;
        if (address.empty() || crc == 0) {
            engine::Debug::LogError("LoadAssetBundleAsync: no CRC to check " + assetbundlename + " against");
            finished(nullptr);
            co_return;
        }
        auto request = std::make_shared<engine::WebRequest>(
            address, "GET", std::make_shared<engine::DownloadHandlerAssetBundle>(crc), nullptr);
        co_yield request->SendWebRequest();
        engine::Ref<engine::AssetBundle> bundle;
        if (request->result() == engine::WebRequestResult::Success)
            bundle = engine::Ref<engine::AssetBundle>(engine::DownloadHandlerAssetBundle::GetContent(*request));
        request->Dispose();
        if (bundle) bundles[assetbundlename] = bundle;
        finished(bundle);
    }

    // Starters: the routine runs on this manager; each returns at once.
    void PreloadAssetBundleWithDependenciesCo(const std::string& assetbundle, BundleCallback onFinished,
                                              FailureCallback reject) {
        this->StartCoroutine(PreloadAssetBundleWithDependenciesCoroutine(assetbundle, std::move(onFinished),
                                                                         std::move(reject)));
    }
    void PreloadGivenAssetBundlesAsync(const std::vector<std::string>& assetBundles, ProgressCallback loadingProgress) {
        this->StartCoroutine(PreloadGivenAssetBundlesCoroutine(assetBundles, std::move(loadingProgress), {}, {}));
    }
    // One routine per bundle of this pack not loaded yet, side by side.
    void PreloadAllAssetBundlesAsync() {
        if (!mainManifest_) return;
        const std::string pack = Common::Lower(GamePackName);
        if (pack.empty()) return;
        for (const std::string& name : mainManifest_->GetAllAssetBundles())
            if (Common::Lower(name).find(pack) != std::string::npos && !IsPreloaded(name))
                this->StartCoroutine(PreloadAssetBundleCoroutine(name, PreloadPath(name), {}, {}, {}, true, 0));
    }

    // The index lists the bundle and marks it embedded.
    bool CheckAssetBundleIsEmbedded(const std::string& assetbundle) const {
        if (!resourcesManifest_) return false;
        const auto* record = resourcesManifest_->Find(assetbundle);
        return record && record->IsEmbeded;
    }

    // Asks the retry prompt and waits for its answer; no prompt answers no.
    engine::Routine AskRetry(bool& again) {
        again = false;
        RetryHook& hook = OnClickRetry();
        if (!hook) co_return;
        struct Answer {
            bool given = false;
            bool retry = false;
        };
        auto answer = std::make_shared<Answer>();
        hook([answer](bool retry) {
            answer->given = true;
            answer->retry = retry;
        });
        const Answer* given = answer.get();  // a plain capture: see PreloadAssetBundleCoroutine
        co_yield engine::WaitUntil([given] { return given->given; });
        again = answer->retry;
    }

    bool IsPreloaded(const std::string& name) {
        auto& bundles = assetbundleDic();
        auto found = bundles.find(name);
        return found != bundles.end() && found->second;
    }

    static std::string MessageOf(std::exception_ptr e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& x) {
            return x.what();
        } catch (...) {
        }
        return "unknown failure";
    }

protected:
    // Back to launching: no error, not ready, routines stopped; then the
    // start-up routine runs.
    void StartLaunch(const std::string& pack) {
        GamePackName = Common::Lower(pack);
        errorCode_ = emErrorCode::None;
        isReady_ = false;
        // The preloads running here end (their waiters with a failure); the
        // table starts empty for the new pack.
        this->StopAllCoroutines();
        mCacheRequests.clear();
        this->StartCoroutine(Preprocess());
    }

    // Brings a bundle that does not open now, with its dependencies, through
    // the preload path, and settles the promise.
    virtual void PreloadFallback(const std::string& name, const typename BundlePromise::ResolveFn& resolve,
                                 const typename BundlePromise::RejectFn& reject) {
        PreloadAssetBundleWithDependenciesCo(
            name, [resolve](const engine::Ref<engine::AssetBundle>& bundle) { resolve(bundle); },
            [reject](std::exception_ptr e) { reject(e); });
    }
    // Asks the preloader for bundles (TryLoadAsset), with no callbacks.
    virtual void PreloadBundles(const std::vector<std::string>& names) { PreloadGivenAssetBundlesAsync(names, {}); }

    // The index's bundles of an asset path (as given); empty when unknown.
    std::vector<std::string> BundlesOf(const std::string& path) const {
        if (!resourcesManifest_) return {};
        auto names = resourcesManifest_->GetAllAssetBundleName(path);
        return names ? *names : std::vector<std::string>{};
    }

private:
    static bool IsBelow(const std::filesystem::path& p, const std::filesystem::path& root) {
        const std::filesystem::path rel = p.lexically_relative(root);
        return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
    }

    static void RegisterStatics() {
        if (staticsRegistered_) return;
        staticsRegistered_ = true;
        engine::Runtime::RegisterStaticReset([] {
            bundles_.clear();
            onClickRetry_ = nullptr;
        });
    }

    bool isReady_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    engine::Ref<engine::AssetBundleManifest> mainManifest_;
    std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> resourcesManifest_;
    std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesPackages> resourcesPackages_;
    static inline std::map<std::string, engine::Ref<engine::AssetBundle>> bundles_;
    static inline RetryHook onClickRetry_;
    static inline bool staticsRegistered_ = false;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

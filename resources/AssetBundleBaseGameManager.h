#pragma once
// The common part of the two bundle managers (the main application's pack
// and the current sub-game's): start-up of a pack from the live bundle root
// (with the first-run copy of the shipped pack), readiness, the error
// report, and asset loads from the pack's bundles. The statics exist once
// per manager type.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "app/MonoSingleton.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Coroutine.h"
#include "engine/log/Debug.h"
#include "resources/Common.h"
#include "resources/ResourcesManifest.h"
#include "resources/emErrorCode.h"

namespace AssetBundleBrowser::AssetBundlePacker {

template <typename T>
class AssetBundleBaseGameManager : public MonoSingleton<T> {
public:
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
    // The live pack folder, always below the persistent bundle root.
    std::string ResRoot() const { return Common::PATH() + "/" + Lower(GamePackName) + "/"; }

    // Sets the code and logs the warning "[AssetBundleError] - <code>".
    void Error(emErrorCode ec, const std::string& message) {
        errorCode_ = ec;
        std::string text = "[AssetBundleError] - " + std::string(engine::EnumNamesOf<emErrorCode>().NameOf(
                                                         static_cast<std::int64_t>(ec)));
        if (!message.empty()) text += "\n" + message;
        engine::Debug::LogWarning(text);
    }

    // The start-up routine: the first run copies the shipped pack into the
    // live folder, then the manifests are loaded.
    virtual engine::Routine Preprocess() {
        const std::string pack = Lower(GamePackName);
        std::error_code ec;
        std::filesystem::create_directories(ResRoot(), ec);
        std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> current;
        if (!std::filesystem::exists(Common::GetFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, pack)))
            co_yield CopyAllInitialFiles(current);
        if (!PreprocessFinished(current)) engine::Debug::LogError(pack + "  assetbundle manager Launch Fail!");
    }

    // Copies the shipped pack's configuration files and then its bundles
    // (those whose name starts with the pack name) into the live folder.
    virtual engine::Routine CopyAllInitialFiles(std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> current) {
        const std::string pack = Lower(GamePackName);
        engine::Debug::Log(pack + "  Start => CopyAllInitialFiles");
        for (const char* name : {Common::MAIN_MANIFEST_FILE_NAME, Common::RESOURCES_MANIFEST_FILE_NAME}) {
            CopyInitialFile(name, pack);
            co_yield nullptr;
        }
        if (!current) current = AssetBundleBrowser::AssetBundlePacker::ResourcesManifest::LoadFromFile(
            Common::GetFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, pack));
        if (!current) {
            engine::Debug::LogWarning(pack + "  Can't load ResourcesManifest file!");
            co_return;
        }
        engine::Debug::Log(pack + "   => CopyAllInitialFiles : copy assetbundle");
        for (const std::string& name : current->RawData.BundleOrder) {
            if (Lower(name).rfind(pack, 0) != 0) continue;
            engine::Debug::Log(pack + "    => CopyAllInitialFiles : " + name);
            CopyInitialFile(name, pack);
            co_yield nullptr;
        }
        engine::Debug::Log(pack + " => CopyAllInitialFiles End");
    }

    // Loads the main manifest and the pack index; false (with the error
    // code set) when either is missing.
    bool PreprocessFinished(std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> current) {
        const std::string pack = Lower(GamePackName);
        mainManifest_ = LoadMainManifest(pack);
        if (!mainManifest_) {
            Error(emErrorCode::LoadMainManifestFailed, GamePackName + " Can't load MainManifest file!");
            return false;
        }
        resourcesManifest_ = current ? current
                                     : AssetBundleBrowser::AssetBundlePacker::ResourcesManifest::LoadFromFile(
                                           Common::GetFileFullName(Common::RESOURCES_MANIFEST_FILE_NAME, pack));
        if (!resourcesManifest_) {
            Error(emErrorCode::LoadResourcesManiFestFailed, GamePackName + " Can't load ResourcesInfo file!");
            return false;
        }
        Version = resourcesManifest_->RawData.Version;
        isReady_ = errorCode_ == emErrorCode::None;
        engine::Debug::Log(GamePackName + " AssetbundleSubGameManager launch finish:" + pack);
        return true;
    }

    // Opens a bundle of the pack (checked against the index's CRC), or the
    // one opened before; null, with the reason logged, when it cannot.
    virtual engine::AssetBundle* LoadAssetBundle(const std::string& name) {
        auto found = assetbundleDic().find(name);
        if (found != assetbundleDic().end() && found->second) return found->second.get();
        if (!resourcesManifest_) return nullptr;
        auto it = resourcesManifest_->RawData.AssetBundles.find(name);
        if (it == resourcesManifest_->RawData.AssetBundles.end()) {
            engine::Debug::LogError(GamePackName + ": no bundle " + name + " in the pack index");
            return nullptr;
        }
        engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(ResRoot() + name, it->second.Crc);
        if (!bundle) {
            engine::Debug::LogError(GamePackName + ": cannot open the bundle " + name);
            return nullptr;
        }
        assetbundleDic()[name] = engine::Ref<engine::AssetBundle>(bundle);
        return bundle;
    }

    // An asset of the pack by project path (any letter case), with the
    // bundles it depends on opened first; null when the pack lacks it.
    engine::Ref<engine::Asset> LoadAsset(const std::string& asset, const std::string& type = "") {
        if (!resourcesManifest_) return nullptr;
        const std::string path = Lower(asset);
        const std::string bundleName = resourcesManifest_->FindBundleOfAsset(path);
        if (bundleName.empty()) return nullptr;
        if (mainManifest_)
            for (const std::string& dep : mainManifest_->GetAllDependencies(bundleName)) LoadAssetBundle(dep);
        engine::AssetBundle* bundle = LoadAssetBundle(bundleName);
        if (!bundle) return nullptr;
        return bundle->LoadAsset(path, type);
    }

    // The bundles this manager type has opened.
    static std::map<std::string, engine::Ref<engine::AssetBundle>>& assetbundleDic() {
        static bool resetRegistered = false;
        if (!resetRegistered) {
            resetRegistered = true;
            engine::Runtime::RegisterStaticReset([] { bundles_.clear(); });
        }
        return bundles_;
    }

protected:
    // Back to launching: no error, not ready, routines stopped; then the
    // start-up routine runs.
    void StartLaunch(const std::string& pack) {
        GamePackName = Lower(pack);
        errorCode_ = emErrorCode::None;
        isReady_ = false;
        this->StopAllCoroutines();
        this->StartCoroutine(Preprocess());
    }

    static std::string Lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }

private:
    static void CopyInitialFile(const std::string& name, const std::string& pack) {
        const std::string from = Common::GetInitialFileFullName(name, pack);
        const std::string to = Common::GetFileFullName(name, pack);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
        // Copied beside the target and renamed, so a crash leaves no half file.
        const std::string part = to + ".copying";
        if (!std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec)) {
            engine::Debug::LogError("Copy file failed: " + from + " (" + ec.message() + ")");
            std::filesystem::remove(part, ec);
            return;
        }
        std::filesystem::rename(part, to, ec);
        if (ec) engine::Debug::LogError("Copy file failed: " + to + " (" + ec.message() + ")");
    }

    static engine::Ref<engine::AssetBundleManifest> LoadMainManifest(const std::string& pack) {
        const std::string path = Common::GetFileFullName(Common::MAIN_MANIFEST_FILE_NAME, pack);
        if (!std::filesystem::exists(path)) {
            engine::Debug::LogWarning("No file exist: " + path);
            return nullptr;
        }
        engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
        if (!bundle) return nullptr;
        engine::Ref<engine::AssetBundleManifest> manifest(bundle->template LoadAsset<engine::AssetBundleManifest>("assetbundlemanifest"));
        bundle->Unload(false);
        return manifest;
    }

    bool isReady_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    engine::Ref<engine::AssetBundleManifest> mainManifest_;
    std::shared_ptr<AssetBundleBrowser::AssetBundlePacker::ResourcesManifest> resourcesManifest_;
    static inline std::map<std::string, engine::Ref<engine::AssetBundle>> bundles_;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

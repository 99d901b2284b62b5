#pragma once
// Fetches the main application's missing bundles: every bundle of the
// installed "mainapp" main manifest whose live file is gone, straight into
// the live "mainapp" folder (no file there is replaced, so nothing needs
// staging; each bundle is checked by length on arrival and by its CRC when
// the bundle manager opens it). A scene component; main thread only.
//
//   auto* d = go->AddComponent<PackageDownloader>();
//   d->StartDownload({"http://cdn/"}, {"mainapp"});   // GET http://cdn/AssetBundle/<bundle>
//   ... d->IsDone(), d->ErrorCode() ...
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"
#include "resources/emErrorCode.h"

namespace AssetBundleBrowser {
class URLVerifier;
}

namespace AssetBundleBrowser::AssetBundlePacker {

class AssetBundleDownloader;

class PackageDownloader : public engine::Behaviour {
public:
    enum class emState : std::int32_t {
        None = 0,
        VerifyURL = 1,
        DownloadAssetBundle = 2,
        Completed = 3,
        Failed = 4,
        Cancel = 5,
        Abort = 6,
        Max = 7,
    };

    engine::Event<PackageDownloader*> OnUpdate;
    engine::Event<PackageDownloader*> OnDone;

    bool IsDone() const { return isDone_; }
    emErrorCode ErrorCode() const { return errorCode_; }
    bool IsFailed() const { return errorCode_ != emErrorCode::None; }
    emState CurrentState() const { return state_; }
    float CurrentStateCompleteValue() const { return completeValue_; }
    float CurrentStateTotalValue() const { return totalValue_; }
    bool IsRunning() const { return !isDone_ && state_ != emState::None; }
    const std::string& current_url() const { return current_url_; }
    const std::vector<std::string>& packages_name() const { return packages_name_; }

    // False while a run is active or the main bundle manager is not ready;
    // otherwise starts the run. Each address gets "AssetBundle/" appended
    // (in a copy of the list). pack_list must name the main pack first.
    bool StartDownload(const std::vector<std::string>& url_group, const std::vector<std::string>& pack_list);
    void CancelDownload();
    void AbortDownload();
    void Reset();

    void Awake() override { Reset(); }
    void OnDestroy() override { Release(false); }

private:
    engine::Routine Downloading();
    engine::Routine StartVerifyURL();
    engine::Routine StartDownloadPack();
    void Error(emErrorCode code, const std::string& message = {});
    void UpdateState(emState state);
    void Stop(emState state, bool abort);
    void Release(bool abort);

    bool isDone_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    emState state_ = emState::None;
    float completeValue_ = 0;
    float totalValue_ = 0;
    std::vector<std::string> url_group_;
    std::string current_url_;
    std::vector<std::string> packages_name_;
    std::vector<std::string> missing_;
    std::shared_ptr<URLVerifier> verifier_;
    std::shared_ptr<AssetBundleDownloader> ab_download_;
};

VELOR_ENUM_NAMES(PackageDownloader::emState, "AssetBundleBrowser.AssetBundlePacker.PackageDownloader.emState",
                 {"None", PackageDownloader::emState::None}, {"VerifyURL", PackageDownloader::emState::VerifyURL},
                 {"DownloadAssetBundle", PackageDownloader::emState::DownloadAssetBundle},
                 {"Completed", PackageDownloader::emState::Completed},
                 {"Failed", PackageDownloader::emState::Failed}, {"Cancel", PackageDownloader::emState::Cancel},
                 {"Abort", PackageDownloader::emState::Abort}, {"Max", PackageDownloader::emState::Max})

}  // namespace AssetBundleBrowser::AssetBundlePacker

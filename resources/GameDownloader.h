#pragma once
// Downloads and installs one pack: a scene component, one per pack, under
// the GameDownloaderManager's object.
//
// A download run chooses the pack's address, fetches the two manifest files
// into the pack's cache folder (Common::CACHE_PATH()/<pack>/), checks them
// against the catalogue's digests, works out the bundles to fetch and to
// delete, downloads the new bundles into the same cache folder and, once
// every one of them is there and verified (length by the bundle-list
// downloader, CRC-32 against the new index here), commits by moves: the
// bundles into the live folder (Common::PATH()/<pack>/), the removed ones
// deleted, the main manifest, and the index last. Until the commit nothing
// in the live folder changes, so a failed or cancelled run leaves the
// installed pack exactly as it was; a commit that cannot finish puts the
// files it replaced back.
//
// After a failed run "DownloadCache.cfg" in the cache folder records the
// bundles already staged with their new hashes; the next run keeps those
// whose file is still there and whose hash is unchanged, and fetches the
// rest. A successful run removes the cache folder and marks the pack as
// changed for the sub-game bundle manager, which relaunches on the next
// start of that game. A size check fetches the manifests only and reports
// in TotalSize the bytes a run would fetch now.
//
// Main thread only; every step is a frame routine. OnUpdate is raised at
// each state change and progress step, OnDone once per run, OnError with
// every failure.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"
#include "resources/ResourcesManifest.h"
#include "resources/emErrorCode.h"

namespace AssetBundleBrowser {
class WebRequestDownload;
class URLVerifier;
}  // namespace AssetBundleBrowser

namespace AssetBundleBrowser::AssetBundlePacker {

class AssetBundleDownloader;

class GameDownloader : public engine::Behaviour {
public:
    enum class emState : std::int32_t {
        None = 0,
        VerifyURL = 1,
        DownloadManifeset = 2,
        DownloadAssetBundle = 3,
        CopyCacheFile = 4,
        Dispose = 5,
        Completed = 6,
        Failed = 7,
        Cancel = 8,
        Abort = 9,
        Max = 10,
    };

    static constexpr const char* DOWNLOADCACHE_FILE_NAME = "DownloadCache.cfg";

    engine::Event<GameDownloader*> OnUpdate;
    engine::Event<GameDownloader*> OnDone;
    engine::Event<GameDownloader*, emErrorCode, std::string> OnError;

    // The pack exactly as the caller named it.
    std::string GamePackName;
    // Bytes a run would fetch, worked out by the size check.
    std::int64_t TotalSize = 0;

    bool IsDone() const { return isDone_; }
    bool IsDownload() const { return isDownload_; }
    emErrorCode ErrorCode() const { return errorCode_; }
    bool IsFailed() const { return errorCode_ != emErrorCode::None; }
    emState CurrentState() const { return state_; }
    float CurrentStateCompleteValue() const { return completeValue_; }
    float CurrentStateTotalValue() const { return totalValue_; }
    // Complete / total of the current state; 0 while the total is 0.
    float CurrentStateProgress() const;
    // The whole run's progress: 0.8 for the bundles, then 0.1 for the
    // commit and 0.05 for the clean-up; 1 once completed.
    float CurrentProgress() const;
    // A run has begun and not ended.
    bool IsRunning() const { return !isDone_ && state_ != emState::None; }

    // The pack's download address chosen by the run; empty after a reset.
    const std::string& current_url() const { return current_url_; }
    // The candidate addresses as the run rewrote them (a copy: the caller's
    // list is left as it was).
    const std::vector<std::string>& url_group() const { return url_group_; }
    // Common::CACHE_PATH()/<pack>/DownloadCache.cfg; empty until a run starts.
    const std::string& DOWNLOADCACHE_FILE_PATH() const { return downloadCacheFilePath_; }

    // False while a run is active; otherwise resets and starts the run.
    bool StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName);
    bool StartCheckDownloadSize(const std::vector<std::string>& url_group, const std::string& gamePackName);
    // Ends the run at once: routines stopped, the address choice, the
    // manifest download and the bundle downloads ended and released (their
    // transfers have stopped writing when these return), state Cancel
    // (Abort), OnUpdate, IsDone, OnDone. Nothing in the live folder changes.
    void CancelDownload();
    void AbortDownload();
    void Reset();

    void Awake() override;
    void OnDestroy() override;

    // The comparison of an installed pack with a new one: the bundles to
    // fetch (new in the index first, then changed or missing ones) and the
    // installed ones to delete. `liveRoot` is the installed pack folder.
    struct Difference {
        std::vector<std::string> download;
        std::vector<std::string> remove;
    };
    static Difference CompareAssetBundleDifference(const engine::AssetBundleManifest* oldMain,
                                                   const ResourcesManifest* oldIndex,
                                                   const engine::AssetBundleManifest* newMain,
                                                   const ResourcesManifest* newIndex, const std::string& liveRoot);

private:
    engine::Routine Downloading();
    engine::Routine CheckDownloadingSize();
    engine::Routine StartVerifyURL();
    engine::Routine StartDownloadMainConfig();
    engine::Routine StartDownloadPack();
    engine::Routine StartCopyCacheFile();
    engine::Routine StartDispose();
    void GetTotalUpdateSize();
    // Loads the four manifests and works out the list to fetch and the list
    // to delete; false (with Error) when the new ones cannot be read.
    bool PlanUpdate(bool applyMainAppFilter);
    void SaveDownloadCacheData();
    bool BeginRun(const std::vector<std::string>& url_group, const std::string& gamePackName, bool download);
    void Stop(emState state, bool abort);
    void ReleaseDownloads(bool abort);

    void Error(emErrorCode code, const std::string& message);
    void UpdateState(emState state);
    void UpdateCompleteValue(float complete, float total);
    void Done();

    std::string Pack() const;  // lower-case pack name
    std::string CacheFolder() const;
    std::string LiveFolder() const;

    bool isDone_ = false;
    bool isDownload_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    emState state_ = emState::None;
    float completeValue_ = 0;
    float totalValue_ = 0;
    std::vector<std::string> url_group_;
    std::string current_url_;
    std::string downloadCacheFilePath_;

    std::shared_ptr<URLVerifier> verifier_;
    std::shared_ptr<AssetBundleDownloader> ab_download_;
    std::shared_ptr<WebRequestDownload> file_download_;

    // The run's plan and what it found.
    engine::Ref<engine::AssetBundleManifest> newMain_;
    std::shared_ptr<ResourcesManifest> newIndex_;
    std::vector<std::string> toDownload_;
    std::vector<std::string> toDelete_;
    // Bundles of the update (fetched now or staged by an earlier run).
    std::vector<std::string> staged_;
    // MD5 of each manifest file as fetched, checked again before the commit.
    std::map<std::string, std::string> manifestMd5_;
};

VELOR_ENUM_NAMES(GameDownloader::emState, "AssetBundleBrowser.AssetBundlePacker.GameDownloader.emState",
                 {"None", GameDownloader::emState::None}, {"VerifyURL", GameDownloader::emState::VerifyURL},
                 {"DownloadManifeset", GameDownloader::emState::DownloadManifeset},
                 {"DownloadAssetBundle", GameDownloader::emState::DownloadAssetBundle},
                 {"CopyCacheFile", GameDownloader::emState::CopyCacheFile},
                 {"Dispose", GameDownloader::emState::Dispose}, {"Completed", GameDownloader::emState::Completed},
                 {"Failed", GameDownloader::emState::Failed}, {"Cancel", GameDownloader::emState::Cancel},
                 {"Abort", GameDownloader::emState::Abort}, {"Max", GameDownloader::emState::Max})

}  // namespace AssetBundleBrowser::AssetBundlePacker

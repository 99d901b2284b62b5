/*
 * Runs a download as a chain of coroutines: the first stage settles on one of the given addresses,
 * the second lists the main pack's bundles absent from disk and hands them to a bundle downloader.
 * Both report trouble through errorCode_, which decides whether the second stage starts and which
 * final state is published. Cancel and abort end the chain from outside and raise OnDone
 * themselves, as the chain then never reaches its own last lines.
 */
#include "resources/PackageDownloader.h"

#include <filesystem>
#include <system_error>

#include "engine/log/Debug.h"
#include "resources/AssetBundleDownloader.h"
#include "resources/AssetBundleManager.h"
#include "resources/Common.h"
#include "resources/URLVerifier.h"

VELOR_COMPONENT(AssetBundleBrowser::AssetBundlePacker::PackageDownloader)

namespace AssetBundleBrowser::AssetBundlePacker {

void PackageDownloader::Reset() {
    errorCode_ = emErrorCode::None;
    state_ = emState::None;
    completeValue_ = totalValue_ = 0;
    isDone_ = false;
    current_url_.clear();
}

bool PackageDownloader::StartDownload(const std::vector<std::string>& url_group,
                                      const std::vector<std::string>& pack_list) {
    if (IsRunning()) return false;
    AssetBundleManager* main = AssetBundleManager::Instance();
    if (!main || !main->IsReady()) return false;
    // A failed run keeps its ab_download_, so it is let go here before the new run begins.
    Release(false);
    Reset();
    url_group_.clear();
    for (const std::string& url : url_group) url_group_.push_back(Common::CalcAssetBundleDownloadURL(url));
    packages_name_ = pack_list;
    StartCoroutine(Downloading());
    return true;
}

void PackageDownloader::CancelDownload() { Stop(emState::Cancel, false); }
void PackageDownloader::AbortDownload() { Stop(emState::Abort, true); }

// Coroutines stop first, because their wait loops dereference verifier_ and ab_download_, which
// Release clears. errorCode_ is left as it was, so a cancelled run is told by CurrentState(), not
// by IsFailed().
void PackageDownloader::Stop(emState state, bool abort) {
    StopAllCoroutines();
    Release(abort);
    UpdateState(state);
    isDone_ = true;
    if (OnDone) OnDone.Invoke(this);
}

// The flag reaches only the bundle downloader; a running verifier is aborted either way.
void PackageDownloader::Release(bool abort) {
    if (verifier_) {
        verifier_->Abort();
        verifier_.reset();
    }
    StopAndRelease(ab_download_, abort);
}

// Only records and logs: the calling stage has to return by itself.
void PackageDownloader::Error(emErrorCode code, const std::string& message) {
    errorCode_ = code;
    engine::Debug::LogError(ErrorText(code, message));
}

void PackageDownloader::UpdateState(emState state) {
    state_ = state;
    if (OnUpdate) OnUpdate.Invoke(this);
}

engine::Routine PackageDownloader::Downloading() {
    UpdateState(emState::VerifyURL);
    co_yield StartVerifyURL();
    // Published even after a failed verification, so listeners then see VerifyURL,
    // DownloadAssetBundle, Failed.
    UpdateState(emState::DownloadAssetBundle);
    if (!IsFailed()) co_yield StartDownloadPack();
    UpdateState(IsFailed() ? emState::Failed : emState::Completed);
    // Set before OnDone, so IsRunning() is already false and a handler may start the next run.
    isDone_ = true;
    if (OnDone) OnDone.Invoke(this);
}

engine::Routine PackageDownloader::StartVerifyURL() {
    verifier_ = std::make_shared<URLVerifier>(url_group_);
    verifier_->Start();
    while (!verifier_->IsDone()) co_yield nullptr;
    current_url_ = verifier_->URL();
    verifier_.reset();
    if (current_url_.empty()) Error(emErrorCode::InvalidURL, "Empty URL");
}

engine::Routine PackageDownloader::StartDownloadPack() {
    // The bundles are the main pack's whatever the list's first entry
    // spells: they are looked for, and land, in its live folder.
    if (packages_name_.empty() || packages_name_.front().empty()) {
        Error(emErrorCode::InvalidPackageName);
        co_return;
    }
    if (Common::Lower(packages_name_.front()) != Common::MAINAPP)
        engine::Debug::LogWarning("PackageDownloader: '" + packages_name_.front() +
                                  "' named; the main pack's bundles go to its own folder");
    auto main = Common::LoadMainManifest(Common::MAINAPP);
    auto index = Common::LoadResourcesManifest(Common::MAINAPP);
    if (!main || !index) {
        Error(main ? emErrorCode::LoadResourcesManiFestFailed : emErrorCode::LoadMainManifestFailed);
        co_return;
    }
    missing_.clear();
    std::error_code ec;
    for (const std::string& name : main->GetAllAssetBundles()) {
        const std::string live = Common::PackFilePath(Common::PATH(), name, Common::MAINAPP);
        if (live.empty()) continue;
        // With an error code the test gives false instead of throwing, so a file that cannot be
        // examined counts as missing.
        if (std::filesystem::is_regular_file(live, ec)) continue;
        // One missing bundle without an index entry ends the run before anything is fetched.
        if (!index->Find(name)) {
            Error(emErrorCode::NotFindAssetBundle, name + " is not in the ResourcesManifest");
            co_return;
        }
        missing_.push_back(name);
    }
    // Nothing missing leaves errorCode_ at None, so the run ends as Completed.
    if (missing_.empty()) co_return;
    ab_download_ = std::make_shared<AssetBundleDownloader>(current_url_, AssetBundleDownloader::CONCURRENCE_DOWNLOAD_NUMBER);
    ab_download_->Start(Common::PATH() + "/" + Common::MAINAPP, missing_, index);
    for (;;) {
        // Tested before the progress is copied, so the values stay at those of the last unfinished
        // frame.
        if (ab_download_->IsDone()) {
            if (ab_download_->IsFailed()) Error(emErrorCode::DownloadAssetBundleFailed);
            else ab_download_.reset();
            break;
        }
        completeValue_ = static_cast<float>(ab_download_->CompletedSize());
        totalValue_ = static_cast<float>(ab_download_->TotalSize());
        if (OnUpdate) OnUpdate.Invoke(this);
        co_yield nullptr;
    }
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

#include "resources/GameDownloader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <system_error>

#include "engine/log/Debug.h"
#include "resources/AssetBundleDownloader.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/Common.h"
#include "resources/CryptUtils.h"
#include "resources/DownloadCache.h"
#include "resources/FileHelper.h"
#include "resources/SummaryModel.h"
#include "resources/URLVerifier.h"
#include "resources/WebRequestDownload.h"

VELOR_COMPONENT(AssetBundleBrowser::AssetBundlePacker::GameDownloader)

namespace AssetBundleBrowser::AssetBundlePacker {

namespace fs = std::filesystem;

namespace {

// The folder the old files of a commit wait in until it has finished: a
// name no bundle of a pack can have (bundle names begin with the pack's).
constexpr const char* kCommitBackup = ".commit-backup";

bool SameDigest(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::int64_t DownloadLength(const ResourcesManifest::BundleRecord& record) {
    return record.IsCompress ? record.CompressSize : record.Size;
}

// The catalogue's digest of a manifest file of the pack: the pack's own
// record, or for the main application's pack the main application's. None
// for a pack the catalogue does not list.
std::string CatalogueDigest(const std::string& pack, const std::string& file) {
    const auto& summary = MainApp::SummaryModel::Instance;
    if (!summary) return {};
    const bool index = file == Common::RESOURCES_MANIFEST_FILE_NAME;
    auto it = summary->gameconfig.find(pack);
    if (it == summary->gameconfig.end())
        for (auto i = summary->gameconfig.begin(); i != summary->gameconfig.end(); ++i)
            if (Common::Lower(i->first) == Common::Lower(pack)) it = i;
    if (it != summary->gameconfig.end() && it->second)
        return index ? it->second->md5_ResourcesManifest_cfg : it->second->md5_AssetBundle;
    if (Common::Lower(pack) == Common::MAINAPP && summary->mainapp)
        return index ? summary->mainapp->md5_ResourcesManifest_cfg : summary->mainapp->md5_AssetBundle;
    return {};
}

// One move of a commit, undone in reverse order when a later one fails.
struct Move {
    std::string live;    // the live file written or removed
    std::string backup;  // where the old live file went; empty when there was none
};

bool Rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    ec.clear();
    fs::rename(from, to, ec);
    if (ec) engine::Debug::LogError("GameDownloader: cannot move " + from + " to " + to + ": " + ec.message());
    return !ec;
}

}  // namespace

// ---- state ------------------------------------------------------------------

float GameDownloader::CurrentStateProgress() const {
    if (std::fabs(totalValue_) < std::numeric_limits<float>::min()) return 0;
    return completeValue_ / totalValue_;
}

float GameDownloader::CurrentProgress() const {
    const auto ratio = [this] { return CurrentStateProgress(); };
    switch (state_) {
        case emState::DownloadAssetBundle: return 0.8f * ratio();
        case emState::CopyCacheFile: return 0.8f + 0.1f * ratio();
        case emState::Dispose: return 0.9f + 0.05f * ratio();
        case emState::Completed: return 1;
        default: break;
    }
    if (static_cast<int>(state_) > static_cast<int>(emState::Max))
        throw std::out_of_range("GameDownloader: no state " + std::to_string(static_cast<int>(state_)));
    return 0;
}

std::string GameDownloader::Pack() const { return Common::Lower(GamePackName); }
std::string GameDownloader::CacheFolder() const { return Common::CACHE_PATH() + "/" + Pack(); }
std::string GameDownloader::LiveFolder() const { return Common::PATH() + "/" + Pack(); }

void GameDownloader::Awake() { Reset(); }

void GameDownloader::OnDestroy() { ReleaseDownloads(false); }

void GameDownloader::Reset() {
    errorCode_ = emErrorCode::None;
    state_ = emState::None;
    completeValue_ = totalValue_ = 0;
    isDone_ = false;
    isDownload_ = false;
    current_url_.clear();
}

bool GameDownloader::StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName) {
    return BeginRun(url_group, gamePackName, true);
}

bool GameDownloader::StartCheckDownloadSize(const std::vector<std::string>& url_group,
                                            const std::string& gamePackName) {
    return BeginRun(url_group, gamePackName, false);
}

bool GameDownloader::BeginRun(const std::vector<std::string>& url_group, const std::string& gamePackName,
                           bool download) {
    if (IsRunning()) return false;
    // A run that ended by a cancel may still hold its downloads: they stop here.
    ReleaseDownloads(false);
    Reset();
    url_group_ = url_group;
    GamePackName = gamePackName;
    TotalSize = 0;
    newMain_ = nullptr;
    newIndex_ = nullptr;
    toDownload_.clear();
    toDelete_.clear();
    staged_.clear();
    manifestMd5_.clear();
    downloadCacheFilePath_ = Common::IsSafePackName(Pack()) ? CacheFolder() + "/" + DOWNLOADCACHE_FILE_NAME : "";
    isDownload_ = download;
    StartCoroutine(download ? Downloading() : CheckDownloadingSize());
    return true;
}

void GameDownloader::CancelDownload() { Stop(emState::Cancel, false); }

void GameDownloader::AbortDownload() { Stop(emState::Abort, true); }

void GameDownloader::Stop(emState state, bool abort) {
    StopAllCoroutines();
    if (ab_download_) {
        if (abort) ab_download_->Abort();
        else ab_download_->Cancel();
    }
    // What this run staged stays usable by the next one.
    if (newMain_) SaveDownloadCacheData();
    ReleaseDownloads(abort);
    state_ = state;
    if (OnUpdate) OnUpdate.Invoke(this);
    isDone_ = true;
    if (OnDone) OnDone.Invoke(this);
}

void GameDownloader::ReleaseDownloads(bool abort) {
    if (verifier_) {
        verifier_->Abort();
        verifier_.reset();
    }
    StopAndRelease(ab_download_, abort);
    StopAndRelease(file_download_, abort);
}

void GameDownloader::Error(emErrorCode code, const std::string& message) {
    errorCode_ = code;
    engine::Debug::LogError(ErrorText(code, message));
    if (OnError) OnError.Invoke(this, code, message);
}

void GameDownloader::UpdateState(emState state) {
    state_ = state;
    if (OnUpdate) OnUpdate.Invoke(this);
}

void GameDownloader::UpdateCompleteValue(float complete, float total) {
    completeValue_ = complete;
    totalValue_ = total;
    if (OnUpdate) OnUpdate.Invoke(this);
}

void GameDownloader::Done() {
    state_ = IsFailed() ? emState::Failed : emState::Completed;
    if (OnUpdate) OnUpdate.Invoke(this);
    isDone_ = true;
    if (OnDone) OnDone.Invoke(this);
}

// ---- the two runs -----------------------------------------------------------

engine::Routine GameDownloader::Downloading() {
    UpdateState(emState::VerifyURL);
    co_yield StartVerifyURL();
    UpdateState(emState::DownloadManifeset);
    if (!IsFailed()) co_yield StartDownloadMainConfig();
    UpdateState(emState::DownloadAssetBundle);
    if (!IsFailed()) co_yield StartDownloadPack();
    UpdateState(emState::CopyCacheFile);
    if (!IsFailed()) co_yield StartCopyCacheFile();
    UpdateState(emState::Dispose);
    co_yield StartDispose();
    Done();
}

engine::Routine GameDownloader::CheckDownloadingSize() {
    UpdateState(emState::VerifyURL);
    co_yield StartVerifyURL();
    UpdateState(emState::DownloadManifeset);
    if (!IsFailed()) co_yield StartDownloadMainConfig();
    if (!IsFailed()) GetTotalUpdateSize();
    UpdateState(emState::Dispose);
    co_yield StartDispose();
    Done();
}

// ---- steps ------------------------------------------------------------------

engine::Routine GameDownloader::StartVerifyURL() {
    UpdateCompleteValue(0, 1);
    // The name becomes a folder of the cache and of the live root: a name
    // that is empty or climbs out of them ends the run before any file.
    if (!Common::IsSafePackName(Pack())) {
        Error(emErrorCode::InvalidPackageName, GamePackName.empty() ? "" : "'" + GamePackName + "' is not a pack name");
        co_return;
    }
    if (!Common::GetAssetBundleDownloadURLBySubGameFunc) {
        errorCode_ = emErrorCode::PreprocessError;
        co_return;
    }
    for (std::string& url : url_group_) url = Common::GetAssetBundleDownloadURLBySubGameFunc(url, GamePackName);
    verifier_ = std::make_shared<URLVerifier>(url_group_);
    verifier_->Start();
    while (!verifier_->IsDone()) co_yield nullptr;
    current_url_ = verifier_->URL();
    verifier_.reset();
    if (current_url_.empty()) {
        Error(emErrorCode::InvalidURL, "Empty URL");
        co_return;
    }
    UpdateCompleteValue(1, 1);
}

engine::Routine GameDownloader::StartDownloadMainConfig() {
    const std::string folder = CacheFolder();
    const std::array<const char*, 2> names = {Common::RESOURCES_MANIFEST_FILE_NAME, Common::MAIN_MANIFEST_FILE_NAME};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = names[i];
        file_download_ = std::make_shared<WebRequestDownload>(current_url_);
        co_yield file_download_->StartYield(folder, name, 0, nullptr, nullptr, 0);
        const bool received = file_download_ && file_download_->errorCode() == WebRequestDownload::ErrorCodeEnum::None;
        file_download_.reset();
        const std::string path = folder + "/" + name;
        const std::string expected = CatalogueDigest(GamePackName, name);
        const std::string md5 = received ? VESKO::CryptUtils::Md5FromFile(path) : "";
        if (!received || expected.empty() || !SameDigest(md5, expected)) {
            // An unverifiable file is as bad as a wrong one: nothing is
            // installed from it.
            if (received && expected.empty())
                engine::Debug::LogError("GameDownloader: the catalogue has no digest of " + name + " for " +
                                        GamePackName);
            std::error_code ec;
            fs::remove(path, ec);
            Error(emErrorCode::DownloadMainConfigFileFailed, current_url_ + name + " download failed!");
            co_return;
        }
        manifestMd5_[name] = md5;
        UpdateCompleteValue(static_cast<float>(i + 1), 2);
    }
}

bool GameDownloader::PlanUpdate(bool applyMainAppFilter) {
    const std::string pack = Pack();
    newIndex_ = Common::LoadResourcesManifestByPath(CacheFolder() + "/" + Common::RESOURCES_MANIFEST_FILE_NAME);
    if (!newIndex_) {
        Error(emErrorCode::LoadNewResourcesManiFestFailed, "Can't load new verion ResourcesManifest!");
        return false;
    }
    const std::string newMainPath = CacheFolder() + "/" + Common::MAIN_MANIFEST_FILE_NAME;
    newMain_ = IsFile(newMainPath) ? Common::LoadMainManifestByPath(newMainPath) : nullptr;
    if (!newMain_) {
        Error(emErrorCode::LoadNewMainManifestFailed, "Can't find new version MainManifest!");
        return false;
    }
    // The installed pack, as the live folder holds it (nothing installed
    // is no error: everything is new then).
    const std::string liveIndex = Common::PackFilePath(Common::PATH(), Common::RESOURCES_MANIFEST_FILE_NAME, pack);
    const std::string liveMain = Common::PackFilePath(Common::PATH(), Common::MAIN_MANIFEST_FILE_NAME, pack);
    auto oldIndex = IsFile(liveIndex) ? Common::LoadResourcesManifestByPath(liveIndex) : nullptr;
    auto oldMain = IsFile(liveMain) ? Common::LoadMainManifestByPath(liveMain) : nullptr;

    Difference diff;
    if (oldIndex && !oldIndex->Data.AssetTable.empty() && oldMain) {
        diff = CompareAssetBundleDifference(oldMain.get(), oldIndex.get(), newMain_.get(), newIndex_.get(),
                                            LiveFolder());
    } else {
        diff.download = newMain_->GetAllAssetBundles();
    }
    // The main application's shared bundles belong to its own pack.
    if (applyMainAppFilter && pack != Common::MAINAPP)
        std::erase_if(diff.download, [](const std::string& n) { return n.find(Common::MAINAPP) != std::string::npos; });

    for (const std::string& name : diff.download) {
        if (!Common::IsSafeRelativeName(name) || name == Common::RESOURCES_MANIFEST_FILE_NAME ||
            name == Common::MAIN_MANIFEST_FILE_NAME || name == DOWNLOADCACHE_FILE_NAME ||
            name.rfind(kCommitBackup, 0) == 0) {
            Error(emErrorCode::NotFindAssetBundle, "'" + name + "' is not a bundle name of " + GamePackName);
            return false;
        }
        if (!newIndex_->Find(name)) {
            Error(emErrorCode::NotFindAssetBundle, name + " is not in the new ResourcesManifest");
            return false;
        }
    }
    std::erase_if(diff.remove, [](const std::string& n) { return !Common::IsSafeRelativeName(n); });

    // Bundles an earlier run staged for this very version stay; any other
    // staged file is stale and goes.
    DownloadCache cache;
    if (!downloadCacheFilePath_.empty()) cache.Load(downloadCacheFilePath_);
    toDownload_.clear();
    staged_.clear();
    for (const std::string& name : diff.download) {
        const std::string stagedFile = Common::PackFilePath(Common::CACHE_PATH(), name, pack);
        const ResourcesManifest::BundleRecord* record = newIndex_->Find(name);
        const std::string hash = newMain_->GetAssetBundleHash(name).ToString();
        bool keep = false;
        if (IsFile(stagedFile)) {
            const std::string recorded = cache.GetHash(name).value_or("");
            keep = !recorded.empty() && recorded == hash &&
                   (record->Size <= 0 || FileHelper::GetFileSize(stagedFile) == record->Size);
            if (!keep) {
                std::error_code ec;
                fs::remove(stagedFile, ec);
            }
        }
        if (!keep) toDownload_.push_back(name);
        staged_.push_back(name);
    }
    toDelete_ = std::move(diff.remove);
    return true;
}

GameDownloader::Difference GameDownloader::CompareAssetBundleDifference(const engine::AssetBundleManifest* oldMain,
                                                                        const ResourcesManifest* oldIndex,
                                                                        const engine::AssetBundleManifest* newMain,
                                                                        const ResourcesManifest* newIndex,
                                                                        const std::string& liveRoot) {
    // Bits: 1 installed main manifest, 2 new main manifest, 4 installed
    // index, 8 new index. Names keep the order they were first seen in.
    std::vector<std::string> order;
    std::map<std::string, int> bits;
    const auto mark = [&](const std::string& name, int bit) {
        auto [it, added] = bits.emplace(name, 0);
        if (added) order.push_back(name);
        it->second |= bit;
    };
    if (oldMain)
        for (const std::string& n : oldMain->GetAllAssetBundles()) mark(n, 1);
    if (newMain)
        for (const std::string& n : newMain->GetAllAssetBundles()) mark(n, 2);
    if (oldIndex)
        for (const auto& [n, r] : oldIndex->RawData.AssetBundles) mark(r.AssetBundleName.empty() ? n : r.AssetBundleName, 4);
    if (newIndex)
        for (const auto& [n, r] : newIndex->RawData.AssetBundles) mark(r.AssetBundleName.empty() ? n : r.AssetBundleName, 8);

    Difference diff;
    std::vector<std::string> changed;
    for (const std::string& name : order) {
        const int b = bits[name];
        if ((b & 8) && !(b & 4)) {
            diff.download.push_back(name);
        } else if ((b & 1) && (b & 2)) {
            const bool exists = Common::IsSafeRelativeName(name) && IsFile(liveRoot + "/" + name);
            // A missing live file is fetched like a changed one.
            if (!exists || oldMain->GetAssetBundleHash(name).ToString() != newMain->GetAssetBundleHash(name).ToString())
                changed.push_back(name);
        } else if (b & 1) {
            diff.remove.push_back(name);
        }
    }
    diff.download.insert(diff.download.end(), changed.begin(), changed.end());
    return diff;
}

engine::Routine GameDownloader::StartDownloadPack() {
    UpdateCompleteValue(0, 0);
    if (GamePackName.empty()) {
        Error(emErrorCode::InvalidPackageName, "");
        co_return;
    }
    if (!PlanUpdate(true)) co_return;
    if (toDownload_.empty()) {
        engine::Debug::Log("local files are right, no need to download again");
        co_return;
    }
    engine::Debug::Log("--> download_files count: " + std::to_string(toDownload_.size()));
    ab_download_ = std::make_shared<AssetBundleDownloader>(current_url_, AssetBundleDownloader::CONCURRENCE_DOWNLOAD_NUMBER);
    ab_download_->Start(CacheFolder(), toDownload_, newIndex_);
    for (;;) {
        if (ab_download_->IsDone()) {
            if (ab_download_->IsFailed()) Error(emErrorCode::DownloadAssetBundleFailed, ab_download_->URL() + " failed!");
            break;
        }
        UpdateCompleteValue(static_cast<float>(ab_download_->CompletedSize()),
                            static_cast<float>(ab_download_->TotalSize()));
        co_yield nullptr;
    }
}

void GameDownloader::GetTotalUpdateSize() {
    UpdateCompleteValue(0, 0);
    if (!PlanUpdate(true)) return;
    TotalSize = 0;
    for (const std::string& name : toDownload_)
        if (const auto* record = newIndex_->Find(name)) TotalSize += DownloadLength(*record);
    engine::Debug::Log("GetTotalDownloadSize:" + std::to_string(TotalSize));
}

engine::Routine GameDownloader::StartCopyCacheFile() {
    const std::string pack = Pack();
    const std::string cache = CacheFolder();
    UpdateCompleteValue(0, 2);
    // Everything is checked before the first move: the manifests are the
    // files that were verified, every bundle has the index's length and CRC.
    for (const auto& [name, md5] : manifestMd5_) {
        if (!SameDigest(VESKO::CryptUtils::Md5FromFile(cache + "/" + name), md5)) {
            Error(emErrorCode::DownloadMainConfigFileFailed, cache + "/" + name + " changed after it was verified");
            co_return;
        }
    }
    for (const std::string& name : staged_) {
        const std::string file = Common::PackFilePath(Common::CACHE_PATH(), name, pack);
        const ResourcesManifest::BundleRecord* record = newIndex_ ? newIndex_->Find(name) : nullptr;
        bool ok = record && IsFile(file);
        if (ok && record->Size > 0) ok = FileHelper::GetFileSize(file) == record->Size;
        if (ok && record->Crc != 0) ok = FileHelper::GetFileCrc(file) == record->Crc;
        if (!ok) {
            std::error_code ec;
            fs::remove(file, ec);
            Error(emErrorCode::DownloadAssetBundleFailed, name + " does not match the new ResourcesManifest");
            co_return;
        }
    }
    UpdateCompleteValue(1, 2);

    // The commit: no frame passes between its moves, so nothing can stop it
    // half-way; a move that fails puts back what the earlier ones replaced.
    const std::string backupRoot = cache + "/" + kCommitBackup;
    std::error_code ec;
    fs::remove_all(backupRoot, ec);
    std::vector<Move> done;
    const auto backup = [&](const std::string& live, const std::string& relative) -> std::optional<Move> {
        Move move{live, {}};
        if (IsFile(live)) {
            move.backup = backupRoot + "/" + relative;
            if (!Rename(live, move.backup)) return std::nullopt;
        }
        return move;
    };
    bool ok = true;
    const auto install = [&](const std::string& from, const std::string& relative) {
        const std::string live = Common::PackFilePath(Common::PATH(), relative, pack);
        std::optional<Move> move = live.empty() ? std::nullopt : backup(live, relative);
        if (!move) return false;
        done.push_back(*move);
        return Rename(from, live);
    };
    for (const std::string& name : staged_) {
        if (!(ok = install(Common::PackFilePath(Common::CACHE_PATH(), name, pack), name))) break;
    }
    if (ok) {
        for (const std::string& name : toDelete_) {
            const std::string live = Common::PackFilePath(Common::PATH(), name, pack);
            if (live.empty() || !IsFile(live)) continue;
            std::optional<Move> move = backup(live, name);
            if (!(ok = move.has_value())) break;
            done.push_back(*move);
        }
    }
    // The main manifest, then the index: the index is the commit's last
    // step, the one the bundle managers read the pack's version from.
    if (ok) {
        for (const char* name : Common::MAIN_CONFIG_NAME_ARRAY) {
            const std::string from = cache + "/" + name;
            engine::Debug::Log(std::string("<color=blue>COPY:</color>\n") + from + "\n=>\n" +
                               Common::PackFilePath(Common::PATH(), name, pack));
            if (!(ok = install(from, name))) break;
        }
    }
    if (!ok) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            fs::remove(it->live, ec);
            if (!it->backup.empty()) Rename(it->backup, it->live);
        }
        fs::remove_all(backupRoot, ec);
        Error(emErrorCode::DownloadAssetBundleFailed, "the update of " + GamePackName + " could not be installed");
        co_return;
    }
    fs::remove_all(backupRoot, ec);
    UpdateCompleteValue(2, 2);
}

engine::Routine GameDownloader::StartDispose() {
    UpdateCompleteValue(0, 1);
    std::error_code ec;
    if (IsFailed()) {
        engine::Debug::LogError(std::string("Cache content as Download Errors Happened:") +
                                std::string(engine::EnumNamesOf<emErrorCode>().NameOf(static_cast<std::int64_t>(errorCode_))));
        SaveDownloadCacheData();
    } else if (Common::IsSafePackName(Pack())) {
        if (isDownload_) {
            fs::remove_all(CacheFolder(), ec);
            if (auto* sub = AssetBundleSubGameManager::Instance()) sub->MarkPackUpdated(Pack());
        } else {
            // A size check takes away only the manifests it fetched: what an
            // earlier failed run staged stays for the next download.
            for (const char* name : Common::MAIN_CONFIG_NAME_ARRAY) fs::remove(CacheFolder() + "/" + name, ec);
            if (fs::is_empty(CacheFolder(), ec)) fs::remove(CacheFolder(), ec);
        }
    }
    UpdateCompleteValue(1, 1);
    co_yield nullptr;
}

void GameDownloader::SaveDownloadCacheData() {
    if (downloadCacheFilePath_.empty() || !newMain_) return;
    std::error_code ec;
    if (!fs::is_directory(CacheFolder(), ec)) return;
    DownloadCache cache;
    cache.Load(downloadCacheFilePath_);
    // The bundles staged now: this run's finished ones and those kept from
    // an earlier run (already recorded).
    std::vector<std::string> finished;
    if (ab_download_) finished = ab_download_->CompleteDownloads();
    bool changed = false;
    for (const std::string& name : finished) {
        const engine::Hash128 hash = newMain_->GetAssetBundleHash(name);
        if (!hash.isValid()) continue;
        if (cache.GetHash(name) == hash.ToString()) continue;
        engine::Debug::Log(std::to_string(cache.Data.AssetBundles.size()) + " - Cache Add:" + name);
        cache.Add(name, hash.ToString());
        changed = true;
    }
    if (changed && cache.HasData()) cache.Save(downloadCacheFilePath_);
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

/*
 * Works through a list of pending bundle names with a pool of reusable workers. Start resets the
 * run and gives names to idle workers; when a transfer ends, its callback checks the file, moves
 * the name to the finished or failed list and calls DownloadAll for the next names. A ticket ties
 * a callback to one start of one worker, and the run number ties that start to one run, so late
 * callbacks leave newer work alone. The mutex is recursive because Start calls Abort, and Abort
 * gets callbacks, on a thread that already holds it.
 */
#include "resources/AssetBundleDownloader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/log/Debug.h"
#include "resources/Common.h"
#include "resources/Compress.h"
#include "resources/WebRequestDownload.h"

namespace AssetBundleBrowser::AssetBundlePacker {

using Code = WebRequestDownload::ErrorCodeEnum;
using Record = ResourcesManifest::BundleRecord;

// One download of the pool and the bundle it was last given.
struct AssetBundleDownloader::Worker {
    std::shared_ptr<WebRequestDownload> download;
    // Tickets are counted from 1, so the 0 of a fresh worker matches no callback.
    std::uint64_t ticket = 0;  // which start its callbacks belong to
    std::uint64_t run = 0;     // the downloader's run of that start
    std::string fileName;      // the file asked for (name, or name + ".7z")
    std::string root;
    // A copy, not a pointer into the index: the check reads it without the lock, when a new run
    // may already have replaced the manifest.
    Record record;
    // The end of its last start was handled (success checked, or failure
    // booked): only then is it handed out again.
    bool handled = true;
};

namespace {

// A bundle name becomes a path below the target folder and the tail of an
// address: a plain relative path, and nothing that would change what the
// address means or that the ".7z" rule would misread.
bool IsAcceptableName(const std::string& name) {
    if (!Common::IsSafeRelativeName(name)) return false;
    // CheckReceived and DownloadSucceed tell compressed from plain by the file name alone, so a
    // bundle whose own name looks compressed would be decompressed and booked under a shortened
    // name.
    if (Compress::IsCompressFile(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the
        // 0x20 test; as unsigned it is 195 and passes.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '?' || c == '#' || c == '%';
    });
}

// The bytes to transfer, not the bytes finally on disk: a compressed bundle with CompressSize 40
// and Size 100 counts 40.
std::int64_t DownloadLength(const Record& r) { return r.IsCompress ? r.CompressSize : r.Size; }

// A missing or unreadable file gives -1, which can't equal an expected length above 0.
std::int64_t FileLength(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

// The error_code overload doesn't throw, and a file that is already gone is no error.
void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The received file against the index: its length, and for a compressed
// bundle the decompressed file in its place. A file that fails is deleted.
bool CheckReceived(const std::string& root, const std::string& file, const Record& record) {
    const bool compressed = Compress::IsCompressFile(file);
    const std::string path = root + "/" + file;
    const std::int64_t expected = compressed ? record.CompressSize : record.Size;
    const std::int64_t length = FileLength(path);
    // With 1000 expected, a file of 990 bytes is deleted and fails; with 0 expected the comparison
    // is skipped.
    if (expected > 0 && length != expected) {
        engine::Debug::LogError("AssetBundleDownloader: " + path + " has " + std::to_string(length) +
                                " bytes, the index says " + std::to_string(expected));
        Remove(path);
        return false;
    }
    if (!compressed) return true;
    const std::string out = root + "/" + Compress::GetDefaultFileName(file);
    const bool ok = Compress::DecompressFile(path, out, record.Size);
    // The archive goes whether or not it decompressed, so on success the plain bundle alone
    // remains.
    Remove(path);
    if (!ok) {
        engine::Debug::LogError("AssetBundleDownloader: " + path + " does not decompress to the bundle");
        return false;
    }
    const std::int64_t plain = FileLength(out);
    if (record.Size > 0 && plain != record.Size) {
        engine::Debug::LogError("AssetBundleDownloader: " + out + " has " + std::to_string(plain) +
                                " bytes, the index says " + std::to_string(record.Size));
        Remove(out);
        return false;
    }
    return true;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

AssetBundleDownloader::AssetBundleDownloader(std::string url, int concurrence_download_number)
    : url_(std::move(url)), concurrence_(concurrence_download_number) {
    // With no worker, GetIdleDownload would return null each time, and valid names would stay
    // pending without end.
    if (concurrence_download_number < 1)
        throw engine::ArgumentError("AssetBundleDownloader: at least one worker is needed, not " +
                                    std::to_string(concurrence_download_number));
}

AssetBundleDownloader::~AssetBundleDownloader() {
    std::vector<std::unique_ptr<Worker>> pool;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_obj_);
        // Set under the lock, so a callback that takes the lock later sees it, including one that
        // takes it again after checking a file.
        disposed_ = true;
        stopped_ = true;
        pool = std::move(downloads_);
    }
    // Each download ends its transfer without calling back and waits for a
    // callback running elsewhere; those find the downloader disposed and
    // return without touching it. This lock is not held meanwhile, so they
    // can take it.
    for (auto& w : pool) w->download.reset();
    pool.clear();
}

bool AssetBundleDownloader::Start(const std::string& root, const std::vector<std::string>& assetbundles,
                                  std::shared_ptr<ResourcesManifest> resources_manifest) {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    // Runs before the null test, so even a refused start ends the earlier run. The lists then
    // still hold that run's names, because InitializeDownload isn't reached.
    Abort();
    if (!resources_manifest) {
        errorCode_.store(emErrorCode::ParameterError, std::memory_order_release);
        isDone_.store(true, std::memory_order_release);
        engine::Debug::LogError("AssetBundleDownloader: Start -> resources_manifest is null");
        return false;
    }
    InitializeDownload(root, assetbundles, std::move(resources_manifest));
    // An empty list is done here already, with the code still None.
    UpdateState();
    DownloadAll();
    // Names refused without a request may have ended the run already.
    UpdateState();
    return true;
}

bool AssetBundleDownloader::Start(const std::string& root, const std::string& assetbundlename,
                                  std::shared_ptr<ResourcesManifest> resources_manifest) {
    return Start(root, std::vector<std::string>{assetbundlename}, std::move(resources_manifest));
}

void AssetBundleDownloader::InitializeDownload(const std::string& root, const std::vector<std::string>& assetbundles,
                                               std::shared_ptr<ResourcesManifest> resources_manifest) {
    // A file of run 3 may still be decompressing when run 4 begins. Its callback compares run
    // numbers, frees the worker and leaves the lists and byte count of run 4 untouched.
    ++run_;
    stopped_ = false;
    root_ = root;
    resources_manifest_ = std::move(resources_manifest);
    imcomplete_.clear();
    // A name asked for twice is fetched once.
    for (const std::string& name : assetbundles)
        if (!Contains(imcomplete_, name)) imcomplete_.push_back(name);
    complete_.clear();
    failed_.clear();
    // This is an index into failed_ and must be reset with it; a leftover 3 would keep the first
    // three failures of the new run out of the log.
    failedLogged_ = 0;
    errorCode_.store(emErrorCode::None, std::memory_order_release);
    isDone_.store(false, std::memory_order_release);
    completedSize_.store(0);
    std::int64_t total = 0;
    // A plain bundle of 100 bytes, one compressed to 40 and a name missing from the index add up
    // to 140.
    for (const std::string& name : imcomplete_)
        if (const Record* r = resources_manifest_->Find(name)) total += DownloadLength(*r);
    totalSize_.store(total);
    engine::Debug::Log("Download AssetBundle Size:" + std::to_string(total));
}

void AssetBundleDownloader::Abort() {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    // Set before the workers are stopped: their error callbacks call DownloadAll, which would
    // otherwise start the next name on the freed worker and could grow the pool while the loop
    // below walks it.
    stopped_ = true;
    // A running worker calls back at once, on this thread, and its bundle
    // fails with Abort.
    for (auto& w : downloads_)
        if (!w->handled) w->download->Abort();
    EndRunLocked();
}

void AssetBundleDownloader::Cancel() {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    // Set first for the same reason as in Abort.
    stopped_ = true;
    for (auto& w : downloads_)
        if (!w->handled) w->download->Cancel();
    EndRunLocked();
}

// Names whose worker called back during the stop have left the pending list already. What remains
// was waiting for a worker or has a file still being checked, and is failed here.
void AssetBundleDownloader::EndRunLocked() {
    // A copy, because FailLocked erases from imcomplete_ during the loop.
    const std::vector<std::string> pending = imcomplete_;
    for (const std::string& name : pending) FailLocked(name);
    UpdateState();
}

// Needs the lock. Within a run failed_ is only appended to, which failedLogged_ relies on, and a
// second call for the same name changes nothing.
void AssetBundleDownloader::FailLocked(const std::string& name) {
    auto it = std::find(imcomplete_.begin(), imcomplete_.end(), name);
    if (it != imcomplete_.end()) imcomplete_.erase(it);
    if (!Contains(failed_, name)) failed_.push_back(name);
}

void AssetBundleDownloader::UpdateState() {
    if (!failed_.empty()) {
        // With failedLogged_ at 2 and three failed names, only index 2 is logged and the counter
        // ends at 3, so frequent calls don't repeat lines.
        for (; failedLogged_ < failed_.size(); ++failedLogged_)
            engine::Debug::LogError("FAILED ==>" + failed_[failedLogged_] + "  <= " + std::to_string(failedLogged_));
        errorCode_.store(emErrorCode::DownloadFailed, std::memory_order_release);
    }
    // The code is stored first: a reader that sees IsDone reads the final code.
    isDone_.store(imcomplete_.empty(), std::memory_order_release);
}

void AssetBundleDownloader::DownloadAll() {
    if (stopped_ || disposed_) return;
    // A copy, because Download takes a refused name out of imcomplete_. The stop flags and the
    // list are tested again for each name, since a callback run on this thread inside Download
    // would change them.
    const std::vector<std::string> pending = imcomplete_;
    for (const std::string& name : pending) {
        if (stopped_ || disposed_) return;
        if (!Contains(imcomplete_, name)) continue;
        // No worker is free, so the other names wait. With one worker and names a, b and c, a
        // starts and b ends the loop; the end of a calls DownloadAll again, and b starts.
        if (!Download(name)) break;
    }
}

// The result tells DownloadAll whether to go on: false means that no worker is free, while a
// refused name or a file already under way gives true.
bool AssetBundleDownloader::Download(const std::string& assetbundlename) {
    const Record* record = IsAcceptableName(assetbundlename) ? resources_manifest_->Find(assetbundlename) : nullptr;
    if (!record) {
        // Never requested, so it fails now: the run must still end.
        engine::Debug::LogWarning("AssetBundleDownloader.Download - AssetBundleName is invalid. ->" + assetbundlename);
        FailLocked(assetbundlename);
        return true;
    }
    const std::string file = record->IsCompress ? Compress::GetCompressFileName(assetbundlename) : assetbundlename;
    // The name stays pending. This happens when a worker of an earlier run still holds the same
    // file; a later DownloadAll tries the name again.
    if (IsDownLoading(file)) return true;
    Worker* w = GetIdleDownload(true);
    if (!w) return false;
    engine::Debug::Log("<color=green>FILE</color>:\n" + w->download->url() + file + " \n=>\n" + root_ + "/" + file);
    // The new ticket cuts off callbacks of the worker's previous start. The fields are filled
    // before the transfer starts, because its callbacks find the worker by ticket and ignore it
    // while handled is true.
    const std::uint64_t ticket = ++nextTicket_;
    w->ticket = ticket;
    w->run = run_;
    w->fileName = file;
    w->root = root_;
    w->record = *record;
    w->handled = false;
    w->download->Start(
        root_, file, DownloadLength(*record),
        [this, ticket](WebRequestDownload& d, std::int64_t size, float, float) { _DownloadNotify(ticket, d, size); },
        [this, ticket](WebRequestDownload& d) { _DownloadError(ticket, d); }, 0);
    return true;
}

// Reuses an idle worker before making one, and returns null once concurrence_ workers exist and
// all are busy.
AssetBundleDownloader::Worker* AssetBundleDownloader::GetIdleDownload(bool is_create) {
    for (auto& w : downloads_)
        if (w->handled) return w.get();
    if (!is_create || static_cast<int>(downloads_.size()) >= concurrence_) return nullptr;
    auto w = std::make_unique<Worker>();
    w->download = std::make_shared<WebRequestDownload>(url_);
    ApplySettings(*w->download);
    // Growth of the vector moves the unique_ptrs, not the workers, so Worker pointers stay valid.
    downloads_.push_back(std::move(w));
    return downloads_.back().get();
}

// Compares the file name as requested, with its ".7z" if compressed. A worker whose file is still
// being checked counts as loading, so that file isn't requested again meanwhile.
bool AssetBundleDownloader::IsDownLoading(const std::string& file_name) const {
    return std::any_of(downloads_.begin(), downloads_.end(),
                       [&](const auto& w) { return !w->handled && w->fileName == file_name; });
}

// Null when the worker has been started anew since, as its ticket then differs.
AssetBundleDownloader::Worker* AssetBundleDownloader::WorkerOf(std::uint64_t ticket) {
    for (auto& w : downloads_)
        if (w->ticket == ticket) return w.get();
    return nullptr;
}

void AssetBundleDownloader::_DownloadNotify(std::uint64_t ticket, WebRequestDownload& download, std::int64_t size) {
    std::unique_lock<std::recursive_mutex> lock(lock_obj_);
    if (disposed_) return;
    Worker* w = WorkerOf(ticket);
    if (!w || w->handled) return;  // a late call of an earlier start
    // Bytes of an earlier or stopped run would falsify the progress of the current one.
    if (w->run == run_ && !stopped_) completedSize_.fetch_add(size, std::memory_order_relaxed);
    if (download.isDone() && download.errorCode() == Code::None) {
        // The file is complete. It is checked (and decompressed) with the
        // lock released; the worker stays busy until then.
        const std::string root = w->root, file = w->fileName;
        const Record record = w->record;
        lock.unlock();
        const bool ok = CheckReceived(root, file, record);
        lock.lock();
        if (disposed_) return;
        // Looked up again, because the pool may have changed while the lock was free.
        w = WorkerOf(ticket);
        if (!w) return;
        w->handled = true;
        // If the run was stopped or replaced during the check, the result isn't booked:
        // EndRunLocked has already failed the name in its own run.
        if (w->run == run_ && !stopped_) {
            if (ok) {
                DownloadSucceed(file);
            } else {
                const std::string name = Compress::GetDefaultFileName(file);
                engine::Debug::LogError("FAILED:\n" + url_ + file + "      <----" + ErrorCodeName(Code::UnmatchedLength));
                FailLocked(name);
            }
        }
        // Called even for a file of an earlier run, since the current run may be waiting for this
        // worker. After a stop it returns at once.
        DownloadAll();
    }
    UpdateState();
}

void AssetBundleDownloader::DownloadSucceed(const std::string& file_name) {
    // The lists hold bundle names, so "ui/a.7z" has to become "ui/a" before the search.
    const std::string name = Compress::IsCompressFile(file_name) ? Compress::GetDefaultFileName(file_name) : file_name;
    auto it = std::find(imcomplete_.begin(), imcomplete_.end(), name);
    if (it != imcomplete_.end()) {
        imcomplete_.erase(it);
        engine::Debug::Log("AssetBundleDownloader: Download Succeed ->" + name + "  has " +
                           std::to_string(imcomplete_.size()));
    }
    if (!Contains(complete_, name)) complete_.push_back(name);
}

void AssetBundleDownloader::_DownloadError(std::uint64_t ticket, WebRequestDownload& download) {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    if (disposed_) return;
    Worker* w = WorkerOf(ticket);
    if (!w || w->handled) return;
    // Marks the worker idle before DownloadAll below looks for one.
    w->handled = true;
    if (w->run != run_) return;
    const std::string file = w->fileName;
    const std::string name = Compress::IsCompressFile(file) ? Compress::GetDefaultFileName(file) : file;
    if (Contains(imcomplete_, name))
        engine::Debug::Log("AssetBundleDownloader: Download Failed ->" + url_ + file + "  has " +
                           std::to_string(imcomplete_.size()));
    FailLocked(name);
    engine::Debug::LogError("FAILED:\n" + url_ + file + "      <----" + ErrorCodeName(download.errorCode()));
    // One failure doesn't end the run: the freed worker takes the next pending name, and the
    // failed one is no longer in the list.
    DownloadAll();
    UpdateState();
}

// Returned by value, because a reference would be read after the lock is released.
std::string AssetBundleDownloader::Root() const {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    return root_;
}

std::vector<std::string> AssetBundleDownloader::ImcompleteDownloads() const {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    return imcomplete_;
}

std::vector<std::string> AssetBundleDownloader::CompleteDownloads() const {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    return complete_;
}

std::vector<std::string> AssetBundleDownloader::FailedDownloads() const {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    return failed_;
}

int AssetBundleDownloader::workerCount() const {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    return static_cast<int>(downloads_.size());
}

// Values of 0 or below and an empty path are not passed on, so the download keeps what it has:
// after 30 and then 0, an existing worker stays at 30, while a new one keeps its own default.
void AssetBundleDownloader::ApplySettings(WebRequestDownload& download) const {
    if (answerTimeout_ > 0) download.set_answerTimeout(answerTimeout_);
    if (stallTimeout_ > 0) download.set_bodyStallTimeout(stallTimeout_);
    if (!trusted_.empty()) download.set_trustedCertificates(trusted_);
}

// Reaches the workers already in the pool and is stored for those made later; the two setters
// below work the same way.
void AssetBundleDownloader::set_answerTimeout(double seconds) {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    answerTimeout_ = seconds;
    for (auto& w : downloads_) ApplySettings(*w->download);
}

void AssetBundleDownloader::set_bodyStallTimeout(double seconds) {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    stallTimeout_ = seconds;
    for (auto& w : downloads_) ApplySettings(*w->download);
}

void AssetBundleDownloader::set_trustedCertificates(std::string pemPath) {
    std::lock_guard<std::recursive_mutex> lock(lock_obj_);
    trusted_ = std::move(pemPath);
    for (auto& w : downloads_) ApplySettings(*w->download);
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

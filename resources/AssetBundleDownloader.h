#pragma once
// Downloads a list of bundles of one pack from one base address into one
// folder with a small pool of resumable downloads (WebRequestDownload).
// Each name is looked up in the pack's index (ResourcesManifest) for its
// length and whether it is stored compressed; a compressed bundle is
// fetched as name + ".7z" and decompressed into place (Compress) when it
// arrives. Every received file is checked against the index's length (the
// decompressed one against Size, the ".7z" one against CompressSize; 0 in
// the index: no length given); a bundle that fails the check fails and its
// files are deleted. A failed bundle is not retried within the run.
//
//   AssetBundleDownloader d(baseUrl, 1);   // baseUrl ends in ".../AssetBundle/"
//   d.Start(folder, names, index);
//   ... each frame: d.CompletedSize() / d.TotalSize(); if (d.IsDone()) ... d.IsFailed() ...
//
// What callers may rely on:
// - Every requested name ends in the finished or the failed list, so
//   IsDone turns true: a name the index does not list, or whose name is not
//   a plain relative path inside the pack (no "..", no absolute path, no
//   characters that would change the address), fails without a request.
// - After Abort or Cancel the run is over at once: IsDone is true, the
//   names still pending are failed, and no further bundle is requested.
//   A transfer that Cancel stops keeps what it received (the next run of
//   that file resumes it).
// - Each failed name is logged once ("FAILED ==>" + name + "  <= " + index).
// - No process-wide connection limit is set: the pool holds at most the
//   number of workers given to the constructor, and other users of the
//   same host are not held back.
//
// Threads: Start, Abort, Cancel and the destructor on the caller's (main)
// thread; the workers' callbacks on the HTTP client's pool threads. One
// lock guards the pool and the lists; every getter takes a snapshot under
// it (or reads an atomic), so any thread may read them. Lock order: this
// downloader's lock, then a worker's; the check and decompression of a
// finished file run with this lock released, so readers never wait for
// them. The destructor ends every transfer and returns only once no
// callback of this downloader is running.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "resources/ResourcesManifest.h"
#include "resources/emErrorCode.h"

namespace AssetBundleBrowser {
class WebRequestDownload;
}

namespace AssetBundleBrowser::AssetBundlePacker {

class AssetBundleDownloader {
public:
    // The number of workers the program's callers ask for.
    static constexpr int CONCURRENCE_DOWNLOAD_NUMBER = 1;

    // url: the base address of every file of a run. A worker count below 1
    // throws engine::ArgumentError.
    explicit AssetBundleDownloader(std::string url, int concurrence_download_number = CONCURRENCE_DOWNLOAD_NUMBER);
    ~AssetBundleDownloader();
    AssetBundleDownloader(const AssetBundleDownloader&) = delete;
    AssetBundleDownloader& operator=(const AssetBundleDownloader&) = delete;

    // Ends whatever an earlier run was doing and begins a run over the
    // names (a copy of the list is kept: ImcompleteDownloads shrinks as
    // names finish or fail). False, with ParameterError and IsDone, when
    // resources_manifest is null.
    bool Start(const std::string& root, const std::vector<std::string>& assetbundles,
               std::shared_ptr<ResourcesManifest> resources_manifest);
    bool Start(const std::string& root, const std::string& assetbundlename,
               std::shared_ptr<ResourcesManifest> resources_manifest);
    // Ends every running transfer with Abort; the run is over.
    void Abort();
    // Ends every running transfer with Cancel; the run is over.
    void Cancel();

    const std::string& URL() const { return url_; }
    std::string Root() const;
    // No name is pending (also after a start without index, Abort and Cancel).
    bool IsDone() const { return isDone_.load(std::memory_order_acquire); }
    bool IsFailed() const { return ErrorCode() != emErrorCode::None; }
    // None; ParameterError after a start without index; DownloadFailed
    // once any bundle has failed.
    emErrorCode ErrorCode() const { return errorCode_.load(std::memory_order_acquire); }
    // Bytes received in this run over every chunk of every worker.
    std::int64_t CompletedSize() const { return completedSize_.load(std::memory_order_relaxed); }
    // The download lengths of the requested names the index lists
    // (CompressSize for a compressed bundle, else Size).
    std::int64_t TotalSize() const { return totalSize_.load(std::memory_order_relaxed); }
    // Snapshots of the three lists: pending, finished (always the bundle's
    // own name, never the ".7z" one) and failed, in the order names got there.
    std::vector<std::string> ImcompleteDownloads() const;
    std::vector<std::string> CompleteDownloads() const;
    std::vector<std::string> FailedDownloads() const;
    // Workers at most.
    int concurrence() const { return concurrence_; }
    // Workers made so far (they are reused, never more than concurrence()).
    int workerCount() const;

    // ---- worker settings (for workers made afterwards) ----
    void set_answerTimeout(double seconds);
    void set_bodyStallTimeout(double seconds);
    void set_trustedCertificates(std::string pemPath);

    struct Worker;

private:
    void InitializeDownload(const std::string& root, const std::vector<std::string>& assetbundles,
                            std::shared_ptr<ResourcesManifest> resources_manifest);
    void UpdateState();
    void DownloadAll();
    bool Download(const std::string& assetbundlename);
    Worker* GetIdleDownload(bool is_create);
    bool IsDownLoading(const std::string& file_name) const;
    // A received file passed its checks: the bundle is finished.
    void DownloadSucceed(const std::string& file_name);
    void _DownloadNotify(std::uint64_t ticket, WebRequestDownload& download, std::int64_t size);
    void _DownloadError(std::uint64_t ticket, WebRequestDownload& download);
    // Moves a name to the failed list (once), out of the pending one.
    void FailLocked(const std::string& name);
    // The run is over: every pending name fails.
    void EndRunLocked();
    Worker* WorkerOf(std::uint64_t ticket);
    void ApplySettings(WebRequestDownload& download) const;

    const std::string url_;
    const int concurrence_;

    mutable std::recursive_mutex lock_obj_;
    std::string root_;
    std::shared_ptr<ResourcesManifest> resources_manifest_;
    std::vector<std::string> imcomplete_;
    std::vector<std::string> complete_;
    std::vector<std::string> failed_;
    std::size_t failedLogged_ = 0;
    std::vector<std::unique_ptr<Worker>> downloads_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t run_ = 0;  // the current run's number
    bool stopped_ = true;    // the run was aborted or cancelled, or none began
    bool disposed_ = false;  // the destructor runs
    double answerTimeout_ = -1;
    double stallTimeout_ = -1;
    std::string trusted_;

    std::atomic<bool> isDone_{false};
    std::atomic<emErrorCode> errorCode_{emErrorCode::None};
    std::atomic<std::int64_t> completedSize_{0};
    std::atomic<std::int64_t> totalSize_{0};
};

// Stops a transfer (a bundle list or one file) and lets it go: Abort, or
// Cancel to keep what it received for the next run. Releasing it ends its
// workers' transfers; they write nothing more once this returns.
template <class Transfer>
void StopAndRelease(std::shared_ptr<Transfer>& transfer, bool abort) {
    if (!transfer) return;
    if (abort) transfer->Abort();
    else transfer->Cancel();
    transfer.reset();
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

#pragma once
// The queue of pack downloads and size checks that the main application's
// scripts drive: one GameDownloader per pack (on a child object named after
// the pack), at most MAX_WORKER downloads running at once, the queue looked
// at once a second by a routine that also removes one ended downloader per
// second. The downloaders' events are forwarded with the same arguments.
//
//   GameDownloaderManager::Instance()->StartDownload(url, "paint");
//   ... OnDone: downloader->IsFailed(), downloader->ErrorCode() ...
//
// A new task for a pack replaces that pack's task still waiting and cancels
// its run in progress (an ended run is left as it is: no second OnDone). A
// slot is taken by a download that has begun and not ended; size checks do
// not take one. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/MonoSingleton.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "resources/GameDownloader.h"

namespace AssetBundleBrowser::AssetBundlePacker {

class GameDownloaderManager : public MonoSingleton<GameDownloaderManager> {
public:
    static constexpr int MAX_WORKER = 5;

    struct TaskInfo {
        std::vector<std::string> url_group;
        std::string gamePackName;
        bool isCheckDownloadSize = false;
        engine::Handle<GameDownloader> downloader;
    };

    engine::Event<GameDownloader*> OnUpdate;
    engine::Event<GameDownloader*> OnDone;
    engine::Event<GameDownloader*, emErrorCode, std::string> OnError;

    void StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName);
    void StartDownload(const std::string& url, const std::string& gamePackName);
    void StartCheckDownloadSize(const std::vector<std::string>& url_group, const std::string& gamePackName);
    void StartCheckDownloadSize(const std::string& url, const std::string& gamePackName);

    // Act on the pack's downloader, made when there is none.
    void CancelDownload(const std::string& gamePackName);
    void AbortDownload(const std::string& gamePackName);
    void Reset(const std::string& gamePackName);

    // The pack's downloader, or null (names compared exactly).
    GameDownloader* GetDownloader(const std::string& gamePackName) const;
    // Downloads begun and not ended.
    int DownloadingCount() const;
    // Tasks waiting for their turn.
    int QueuedCount() const { return static_cast<int>(_taksQueue.size()); }
    bool isRunning() const { return isRunning_; }

    void OnDestroy() override;

private:
    void AddTask(const std::vector<std::string>& url_group, const std::string& gamePackName, bool isCheckDownloadSize);
    GameDownloader* GetOrCreate(const std::string& gamePackName);
    engine::Routine CheckTasks();

    std::map<std::string, engine::Handle<GameDownloader>> _downloaders;
    std::deque<TaskInfo> _taksQueue;
    bool isRunning_ = false;
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

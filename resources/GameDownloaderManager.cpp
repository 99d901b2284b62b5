/*
 * Queues pack tasks and hands them to per-pack downloaders as slots come free. The start calls go
 * through AddTask, which readies the pack's downloader, puts the task at the back of the queue and
 * starts CheckTasks if it is not already running. CheckTasks takes tasks from the front, waits a
 * second, sweeps out an ended downloader and repeats until nothing is left to do. Cancel, abort
 * and reset act on the downloader itself, and CheckTasks learns of them from its state.
 */
#include "resources/GameDownloaderManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

VELOR_COMPONENT(AssetBundleBrowser::AssetBundlePacker::GameDownloaderManager)

namespace AssetBundleBrowser::AssetBundlePacker {

void GameDownloaderManager::StartDownload(const std::vector<std::string>& url_group, const std::string& gamePackName) {
    AddTask(url_group, gamePackName, false);
}

void GameDownloaderManager::StartDownload(const std::string& url, const std::string& gamePackName) {
    AddTask({url}, gamePackName, false);
}

void GameDownloaderManager::StartCheckDownloadSize(const std::vector<std::string>& url_group,
                                                   const std::string& gamePackName) {
    AddTask(url_group, gamePackName, true);
}

void GameDownloaderManager::StartCheckDownloadSize(const std::string& url, const std::string& gamePackName) {
    AddTask({url}, gamePackName, true);
}

// A task still waiting is not taken out of the queue here; CheckTasks drops it at its turn if the
// downloader then reads as done.
void GameDownloaderManager::CancelDownload(const std::string& gamePackName) {
    if (GameDownloader* d = GetOrCreate(gamePackName)) d->CancelDownload();
}

void GameDownloaderManager::AbortDownload(const std::string& gamePackName) {
    if (GameDownloader* d = GetOrCreate(gamePackName)) d->AbortDownload();
}

void GameDownloaderManager::Reset(const std::string& gamePackName) {
    if (GameDownloader* d = GetOrCreate(gamePackName)) d->Reset();
}

GameDownloader* GameDownloaderManager::GetDownloader(const std::string& gamePackName) const {
    auto it = _downloaders.find(gamePackName);
    // An entry whose handle has gone null also gives null, so GetOrCreate makes a new downloader
    // and overwrites that entry.
    return it == _downloaders.end() ? nullptr : it->second.get();
}

int GameDownloaderManager::DownloadingCount() const {
    int count = 0;
    for (const auto& [name, d] : _downloaders)
        if (d && d->IsDownload() && d->IsRunning()) ++count;
    return count;
}

GameDownloader* GameDownloaderManager::GetOrCreate(const std::string& gamePackName) {
    if (GameDownloader* d = GetDownloader(gamePackName)) return d;
    engine::GameObject* go = engine::GameObject::Create(gamePackName);
    go->transform()->SetParent(transform());
    auto* d = go->AddComponent<GameDownloader>();
    d->GamePackName = gamePackName;
    // Connected only at creation, so a downloader reused for a later task does not forward its
    // events twice.
    d->OnUpdate += [this](GameDownloader* x) { OnUpdate.Invoke(x); };
    d->OnDone += [this](GameDownloader* x) { OnDone.Invoke(x); };
    d->OnError += [this](GameDownloader* x, emErrorCode code, std::string message) {
        OnError.Invoke(x, code, std::move(message));
    };
    _downloaders[gamePackName] = d;
    return d;
}

void GameDownloaderManager::AddTask(const std::vector<std::string>& url_group, const std::string& gamePackName,
                                    bool isCheckDownloadSize) {
    if (!isRunning_) {
        isRunning_ = true;
        StartCoroutine(CheckTasks());
    }
    GameDownloader* d = GetOrCreate(gamePackName);
    // The newest task of a pack replaces one still waiting; a run in
    // progress is cancelled, an ended one left alone.
    std::erase_if(_taksQueue, [&](const TaskInfo& t) { return t.gamePackName == gamePackName; });
    if (d->IsRunning()) d->CancelDownload();
    // Clears the ended state left by the cancel or by an earlier run; CheckTasks would otherwise
    // skip the new task and sweep the downloader away.
    d->Reset();
    _taksQueue.push_back(TaskInfo{url_group, gamePackName, isCheckDownloadSize, d});
}

engine::Routine GameDownloaderManager::CheckTasks() {
    for (;;) {
        // Counted once per pass, with every start then added in started, size checks included.
        // With 3 downloads running, a pass starts at most 2 tasks; if both are size checks, the
        // next pass counts 3 again and can start 2 more.
        const int running = DownloadingCount();
        int started = 0;
        while (running + started < MAX_WORKER && !_taksQueue.empty()) {
            TaskInfo task = std::move(_taksQueue.front());
            _taksQueue.pop_front();
            GameDownloader* d = task.downloader.get();
            // Cancelled (or removed) before its turn, or running already.
            if (!d || d->IsDone() || d->IsRunning()) continue;
            d->Reset();
            if (task.isCheckDownloadSize) d->StartCheckDownloadSize(task.url_group, task.gamePackName);
            else d->StartDownload(task.url_group, task.gamePackName);
            ++started;
        }
        co_yield engine::WaitForSeconds(1);
        for (auto it = _downloaders.begin(); it != _downloaders.end(); ++it) {
            GameDownloader* d = it->second.get();
            if (d && !d->IsDone()) continue;
            if (d) engine::Object::Destroy(d->gameObject());
            // The erase invalidates the iterator, so the sweep stops after one entry; three ended
            // downloaders take three passes.
            _downloaders.erase(it);
            break;
        }
        // The routine stays while anything is queued, running or waiting
        // to be removed; idle downloaders (made by a reset) do not keep it.
        const bool busy = !_taksQueue.empty() || std::any_of(_downloaders.begin(), _downloaders.end(), [](const auto& e) {
                              return e.second && (e.second->IsRunning() || e.second->IsDone());
                          });
        if (!busy) break;
    }
    // No yield lies between the busy test and this line, so no task can slip in unnoticed; the
    // next AddTask starts a new routine.
    isRunning_ = false;
}

void GameDownloaderManager::OnDestroy() {
    MonoSingleton::OnDestroy();
    for (auto& [name, d] : _downloaders)
        if (d && d->IsRunning()) d->CancelDownload();
}

}  // namespace AssetBundleBrowser::AssetBundlePacker

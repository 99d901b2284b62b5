/*
 * Gives scripts the manager that runs several game pack downloads. They reach it through Instance,
 * start downloads or size checks, follow them through events or the counts, and can fetch an
 * individual downloader with GetDownloader.
 */
#include "engine/lua/Binder.h"
#include "resources/GameDownloaderManager.h"

VELOR_LUA_BINDINGS(GameDownloaderManager) {
    using namespace engine::lua;
    using AssetBundleBrowser::AssetBundlePacker::GameDownloaderManager;
    using M = GameDownloaderManager;
    using List = std::vector<std::string>;

    // StartDownload and StartCheckDownloadSize are each registered twice, and the type of the
    // first argument decides: a string or a list of strings. The second argument is a string in
    // both forms. MAX_WORKER is returned by value from a lambda, so the binding needs no address
    // of the constant.
    Class<GameDownloaderManager>("AssetBundleBrowser.AssetBundlePacker.GameDownloaderManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .StaticProperty("MAX_WORKER", [] { return M::MAX_WORKER; })
        .Event("OnUpdate", &M::OnUpdate)
        .Event("OnDone", &M::OnDone)
        .Event("OnError", &M::OnError)
        // An address or a list of them.
        .Method("StartDownload", static_cast<void (M::*)(const std::string&, const std::string&)>(&M::StartDownload))
        .Method("StartDownload", static_cast<void (M::*)(const List&, const std::string&)>(&M::StartDownload))
        .Method("StartCheckDownloadSize",
                static_cast<void (M::*)(const std::string&, const std::string&)>(&M::StartCheckDownloadSize))
        .Method("StartCheckDownloadSize",
                static_cast<void (M::*)(const List&, const std::string&)>(&M::StartCheckDownloadSize))
        .Method("CancelDownload", &M::CancelDownload)
        .Method("AbortDownload", &M::AbortDownload)
        .Method("Reset", &M::Reset)
        .Method("GetDownloader", &M::GetDownloader)
        .Property("DownloadingCount", &M::DownloadingCount)
        .Property("QueuedCount", &M::QueuedCount)
        .Property("isRunning", &M::isRunning);
}

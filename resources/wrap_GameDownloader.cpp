/*
 * Gives scripts control over a single game pack download: they subscribe to its events, start a
 * download or a size check, and poll state and progress. CancelDownload, AbortDownload and Reset
 * are separate calls, each bound to its own method.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/GameDownloader.h"

VELOR_LUA_BINDINGS(GameDownloader) {
    using namespace engine::lua;
    using AssetBundleBrowser::AssetBundlePacker::GameDownloader;
    using D = GameDownloader;

    // Registers the state type, so that scripts can compare CurrentState with named values.
    Enum<D::emState>();

    // OnUpdate, OnDone and OnError are bound as events, so scripts add handlers to them instead of
    // replacing a single callback.
    Class<GameDownloader>("AssetBundleBrowser.AssetBundlePacker.GameDownloader")
        .Base<engine::Behaviour>()
        // ---- events
        .Event("OnUpdate", &D::OnUpdate)
        .Event("OnDone", &D::OnDone)
        .Event("OnError", &D::OnError)
        // ---- runs
        .Method("StartDownload", &D::StartDownload)
        .Method("StartCheckDownloadSize", &D::StartCheckDownloadSize)
        .Method("CancelDownload", &D::CancelDownload)
        .Method("AbortDownload", &D::AbortDownload)
        .Method("Reset", &D::Reset)
        // ---- state
        .Property("IsDone", &D::IsDone)
        .Property("IsDownload", &D::IsDownload)
        .Property("IsFailed", &D::IsFailed)
        .Property("ErrorCode", &D::ErrorCode)
        .Property("CurrentState", &D::CurrentState)
        .Property("CurrentStateCompleteValue", &D::CurrentStateCompleteValue)
        .Property("CurrentStateTotalValue", &D::CurrentStateTotalValue)
        .Property("CurrentStateProgress", &D::CurrentStateProgress)
        .Property("CurrentProgress", &D::CurrentProgress)
        .Property("GamePackName", &D::GamePackName)
        .Property("TotalSize", &D::TotalSize)
        .Property("DOWNLOADCACHE_FILE_PATH", &D::DOWNLOADCACHE_FILE_PATH);
}

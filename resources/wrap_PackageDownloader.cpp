/*
 * Lets Lua drive a package download: scripts start, cancel, abort or reset it, follow progress
 * through OnUpdate and the current state's complete and total values, and read the outcome from
 * IsDone, IsFailed and ErrorCode.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/PackageDownloader.h"

VELOR_LUA_BINDINGS(PackageDownloader) {
    using namespace engine::lua;
    using AssetBundleBrowser::AssetBundlePacker::PackageDownloader;
    using D = PackageDownloader;

    Enum<D::emState>();

    // No Constructor or Instance is bound here, so scripts must obtain the object elsewhere.
    Class<PackageDownloader>("AssetBundleBrowser.AssetBundlePacker.PackageDownloader")
        .Base<engine::Behaviour>()
        .Event("OnUpdate", &D::OnUpdate)
        .Event("OnDone", &D::OnDone)
        .Method("StartDownload", &D::StartDownload)
        .Method("CancelDownload", &D::CancelDownload)
        .Method("AbortDownload", &D::AbortDownload)
        .Method("Reset", &D::Reset)
        .Property("IsDone", &D::IsDone)
        .Property("IsFailed", &D::IsFailed)
        .Property("ErrorCode", &D::ErrorCode)
        .Property("CurrentState", &D::CurrentState)
        .Property("CurrentStateCompleteValue", &D::CurrentStateCompleteValue)
        .Property("CurrentStateTotalValue", &D::CurrentStateTotalValue);
}

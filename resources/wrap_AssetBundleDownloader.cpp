// The bundle list downloader as scripts see it: started with a folder the
// script path rule allows, then polled once a frame (no callbacks).
#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "resources/AssetBundleDownloader.h"

namespace {

using AssetBundleBrowser::AssetBundlePacker::AssetBundleDownloader;
using AssetBundleBrowser::AssetBundlePacker::ResourcesManifest;
using Manifest = std::shared_ptr<ResourcesManifest>;

// Passes a script's folder through the path rule for writable folders and returns the resulting
// string. Both Start wrappers call it before the downloader sees the path.
std::string Root(const std::string& root) {
    return engine::ScriptPathString(root, engine::ScriptAccess::WriteFolder);
}

// Scripts reach Start through this wrapper and StartOne, not through the member directly, so the
// folder check cannot be skipped. The manifest is a shared_ptr taken by value and moved on, which
// saves a second reference count change.
bool StartList(AssetBundleDownloader* d, const std::string& root, const std::vector<std::string>& names,
               Manifest manifest) {
    return d->Start(Root(root), names, std::move(manifest));
}
// The same for a single bundle name.
bool StartOne(AssetBundleDownloader* d, const std::string& root, const std::string& name, Manifest manifest) {
    return d->Start(Root(root), name, std::move(manifest));
}

}  // namespace

VELOR_LUA_BINDINGS(AssetBundleDownloader) {
    using namespace engine::lua;
    using D = AssetBundleDownloader;

    // Constructing with just the string uses CONCURRENCE_DOWNLOAD_NUMBER as the second argument.
    // Start is registered twice under one name, and the two forms differ only in their second
    // argument, a single name or a list of names. The properties have getters only, so scripts can
    // poll the state but not set it.
    Class<D>("AssetBundleBrowser.AssetBundlePacker.AssetBundleDownloader")
        .Constructor<std::string, int>(Defaults(D::CONCURRENCE_DOWNLOAD_NUMBER))
        .StaticProperty("CONCURRENCE_DOWNLOAD_NUMBER", [] { return D::CONCURRENCE_DOWNLOAD_NUMBER; })
        .Method("Start", &StartOne)
        .Method("Start", &StartList)
        .Method("Abort", &D::Abort)
        .Method("Cancel", &D::Cancel)
        .Property("URL", &D::URL)
        .Property("Root", &D::Root)
        .Property("IsDone", &D::IsDone)
        .Property("IsFailed", &D::IsFailed)
        .Property("ErrorCode", &D::ErrorCode)
        .Property("CompletedSize", &D::CompletedSize)
        .Property("TotalSize", &D::TotalSize)
        .Property("ImcompleteDownloads", &D::ImcompleteDownloads)
        .Property("CompleteDownloads", &D::CompleteDownloads)
        .Property("FailedDownloads", &D::FailedDownloads);
}

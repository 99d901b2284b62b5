/*
 * Lets scripts start extension resource downloads and query their state and paths. DownloadOne
 * adapts a Lua progress callback so that it runs on the main thread; the other members are bound
 * directly.
 */
#include "engine/lua/Binder.h"
#include "resources/ExtendResManager.h"

namespace {

using VESKO::ExtendResManager;
using AssetBundleBrowser::WebRequestDownload;
using Download = std::shared_ptr<WebRequestDownload>;
using LuaNotify = std::function<void(Download, std::int64_t, float, float)>;

// Progress arrives on the transfer's threads; a script's callback runs on
// the main thread, a frame later, with the download kept alive until then.
engine::Routine DownloadOne(ExtendResManager* m, std::string id, LuaNotify notify) {
    ExtendResManager::Notify native;
    // Without a script callback native stays empty, so no progress messages are posted to the main
    // thread.
    if (notify) {
        auto post = WebRequestDownload::MainThreadPoster();
        native = [post, notify](WebRequestDownload& d, std::int64_t bytes, float speed, float progress) {
            // The numbers are captured by value, since the reference d and the parameters are gone
            // by the time the posted function runs.
            post([notify, self = d.shared_from_this(), bytes, speed, progress] { notify(self, bytes, speed, progress); });
        };
    }
    return m->DownloadOne(std::move(id), std::move(native));
}

}  // namespace

VELOR_LUA_BINDINGS(ExtendResManager) {
    using namespace engine::lua;
    using M = ExtendResManager;
    Class<M>("VESKO.ExtendResManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Property("ExtendResInfoDic", &M::ExtendResInfoDic)
        .Method("DownloadOne", &DownloadOne, Defaults(LuaNotify()))
        .Method("IsDownloaded", &M::IsDownloaded)
        .Static("MergeInfo", &M::MergeInfo)
        .Static("ResolveLocalPath", &M::ResolveLocalPath);
}

/*
 * Binds the download class to Lua, with adapters where a script's arguments cannot go straight
 * through. Start and StartYield first resolve the folder by the script path rule, then wrap both
 * callbacks so that a report travels from the transfer thread through the main-thread poster into
 * Lua. The remaining methods and properties bind directly to the class, and only the two timeouts
 * can be written.
 */
#include "engine/app/ScriptPath.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/WebRequestDownload.h"

namespace {

using AssetBundleBrowser::WebRequestDownload;
using Download = std::shared_ptr<WebRequestDownload>;
using LuaNotify = std::function<void(Download, std::int64_t, float, float)>;
using LuaErrorCb = std::function<void(Download)>;

// The transfer calls back on its own threads; Lua is entered only on the
// main thread, so script callbacks are queued there (a frame later), with
// the download kept alive until they ran.
WebRequestDownload::NotifyCallback ToMainThread(LuaNotify fn) {
    // An empty callback stays null; wrapping it would end in a call of an empty std::function on
    // the main thread, which throws std::bad_function_call.
    if (!fn) return nullptr;
    // The poster is fetched when the wrapper is made and captured in it, so nothing has to be
    // looked up when a transfer thread reports.
    auto post = WebRequestDownload::MainThreadPoster();
    return [post, fn](WebRequestDownload& d, std::int64_t bytes, float speed, float progress) {
        // The numbers are captured by value, so the script gets the figures of this report even if
        // the transfer has moved on since.
        post([fn, self = d.shared_from_this(), bytes, speed, progress] { fn(self, bytes, speed, progress); });
    };
}
WebRequestDownload::ErrorCallback ToMainThread(LuaErrorCb fn) {
    if (!fn) return nullptr;
    auto post = WebRequestDownload::MainThreadPoster();
    return [post, fn](WebRequestDownload& d) { post([fn, self = d.shared_from_this()] { fn(self); }); };
}

// A folder a script names follows the script path rule.
std::string Root(const std::string& root) {
    return engine::ScriptPathString(root, engine::ScriptAccess::WriteFolder);
}

// The optional arguments get their defaults in the binding below: two empty callbacks and a speed
// limit of 0.
void Start(WebRequestDownload* d, const std::string& root, const std::string& name, std::int64_t fullLength,
           LuaNotify notify, LuaErrorCb error, std::int64_t speedLimit) {
    d->Start(Root(root), name, fullLength, ToMainThread(std::move(notify)), ToMainThread(std::move(error)),
            speedLimit);
}

engine::Routine StartYield(WebRequestDownload* d, const std::string& root, const std::string& name,
                           std::int64_t fullLength, LuaNotify notify, LuaErrorCb error, std::int64_t speedLimit) {
    return d->StartYield(Root(root), name, fullLength, ToMainThread(std::move(notify)),
                        ToMainThread(std::move(error)), speedLimit);
}

int TimeoutTime() { return WebRequestDownload::TIMEOUT_TIME; }

}  // namespace

VELOR_LUA_BINDINGS(WebRequestDownload) {
    using namespace engine::lua;
    using D = WebRequestDownload;
    using Code = D::ErrorCodeEnum;

    Enum<Code>();

    Class<D>("AssetBundleBrowser.WebRequestDownload")
        .Constructor<std::string>()
        .StaticProperty("TIMEOUT_TIME", &TimeoutTime)
        .Method("Start", &Start, Defaults(LuaNotify(), LuaErrorCb(), std::int64_t{0}))
        .Method("StartYield", &StartYield, Defaults(LuaNotify(), LuaErrorCb(), std::int64_t{0}))
        .Method("Abort", &D::Abort)
        .Method("Cancel", &D::Cancel)
        .Property("isDone", &D::isDone)
        .Property("errorCode", &D::errorCode)
        .Property("length", &D::length)
        .Property("totalSize", &D::totalSize)
        .Property("completedSize", &D::completedSize)
        .Property("speedLimit", &D::speedLimit)
        .Property("localName", &D::localName)
        .Property("rootPath", &D::rootPath)
        .Property("fullName", &D::fullName)
        .Property("progress", &D::progress)
        .Property("url", &D::url)
        .Property("answerTimeout", &D::answerTimeout, &D::set_answerTimeout)
        .Property("bodyStallTimeout", &D::bodyStallTimeout, &D::set_bodyStallTimeout);
}

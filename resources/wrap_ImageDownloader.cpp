/*
 * Exposes the shared image downloader to Lua, so scripts can request images, watch the running and
 * queued counts and listen for OnDone or OnError.
 */
#include "engine/assets/Texture2D.h"
#include "engine/lua/Binder.h"
#include "resources/ImageDownloader.h"

VELOR_LUA_BINDINGS(ImageDownloader) {
    using namespace engine::lua;
    using VESKO::ImageDownloader;
    using D = ImageDownloader;
    using C = D::Callback;

    // Callbacks are optional: Defaults fills the trailing argument, so GetOne without one receives
    // C() and GetAll an empty list.
    Class<ImageDownloader>("VESKO.ImageDownloader")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return ImageDownloader::Instance(); })
        .StaticProperty("MAX_REQUEST", [] { return ImageDownloader::MAX_REQUEST; })
        .Event("OnError", &D::OnError)
        .Event("OnDone", &D::OnDone)
        .Property("requestTimeout", &D::requestTimeout, &D::set_requestTimeout)
        .Property("runningCount", &D::runningCount)
        .Property("queuedCount", &D::queuedCount)
        .Method("GetOne", &D::GetOne, Defaults(C()))
        .Method("Enqueue", &D::Enqueue, Defaults(C()))
        .Method("GetAll", &D::GetAll, Defaults(std::vector<C>()));
}

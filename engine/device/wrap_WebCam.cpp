#include <string>

#include "engine/core/Asset.h"
#include "engine/device/WebCam.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// WebCamTexture([deviceName [, requestedWidth, requestedHeight [, requestedFPS]]])
WebCamTexture* NewFeed(const std::string& deviceName, int width, int height, int fps) {
    return Asset::Create<WebCamTexture>(deviceName, width, height, fps);
}
WebCamTexture* NewFeedDefault() { return Asset::Create<WebCamTexture>(); }

std::shared_ptr<AsyncOperation> RequestUserAuthorization() { return WebCamModule::Get().RequestUserAuthorization(); }
bool HasUserAuthorization() { return WebCamModule::Get().HasUserAuthorization(); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(WebCam) {
    using namespace engine::lua;
    namespace e = engine;
    using e::WebCamDevice;
    using e::WebCamTexture;

    Class<WebCamDevice>("WebCamDevice")
        .ValueType()
        .Constructor<>()
        .Property("name", &WebCamDevice::name)
        .Property("isFrontFacing", &WebCamDevice::isFrontFacing);

    Class<WebCamTexture>("WebCamTexture")
        .Base<e::Texture2D>()
        .Static("New", &e::NewFeedDefault)
        .Static("New", &e::NewFeed, Defaults(640, 480, 30))
        .StaticProperty("devices", &WebCamTexture::devices)
        // The user's permission to use the camera.
        .Static("RequestUserAuthorization", &e::RequestUserAuthorization)
        .Static("HasUserAuthorization", &e::HasUserAuthorization)
        .Property("deviceName", &WebCamTexture::deviceName, &WebCamTexture::set_deviceName)
        .Property("requestedWidth", &WebCamTexture::requestedWidth)
        .Property("requestedHeight", &WebCamTexture::requestedHeight)
        .Property("requestedFPS", &WebCamTexture::requestedFPS)
        .Method("Play", &WebCamTexture::Play)
        .Method("Pause", &WebCamTexture::Pause)
        .Method("Stop", &WebCamTexture::Stop)
        .Property("isPlaying", &WebCamTexture::isPlaying)
        .Property("didUpdateThisFrame", &WebCamTexture::didUpdateThisFrame)
        .Property("videoRotationAngle", &WebCamTexture::videoRotationAngle)
        .Property("videoVerticallyMirrored", &WebCamTexture::videoVerticallyMirrored);
}

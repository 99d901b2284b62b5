/*
 * Binds the webcam component and its device-type enum to Lua, with the methods that show, switch
 * and hide the camera.
 */
#include "engine/device/WebCam.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "native/WebCamTextureController.h"

namespace {
// Read-only: the component owns its feed.
engine::WebCamTexture* FeedOf(const WebCamTextureController& w) { return w.webcamTexture.get(); }
}  // namespace

VELOR_LUA_BINDINGS(WebCamTextureController) {
    using namespace engine::lua;
    using W = WebCamTextureController;
    Enum<W::E_CamDeviceType>();
    // FeedOf unwraps the held texture to a plain pointer; with no setter beside it, scripts cannot
    // put another feed in its place.
    Class<W>("WebCamTextureController")
        .Base<engine::Behaviour>()
        .Property("webcamTexture", &FeedOf)
        .Property("mCamDeviceType", &W::mCamDeviceType)
        .Property("mOriginalScale", &W::mOriginalScale)
        .Method("ShowWebCamera", &W::ShowWebCamera)
        .Method("ShowWebCameraRearFacing", &W::ShowWebCameraRearFacing)
        .Method("SwitchWebCamera", &W::SwitchWebCamera)
        .Method("HideWebCamera", &W::HideWebCamera);
}

/*
 * Exposes the camera device record and the camera feed class to Lua scripts. The feed's
 * constructor reads the Lua stack itself, because the number of arguments decides which defaults
 * apply. Permission belongs to the runtime's camera module, so two free functions forward to it
 * and are bound as statics of the feed class. Of the feed's properties, deviceName alone is bound
 * with a setter.
 */
#include <string>

#include "engine/core/Asset.h"
#include "engine/device/WebCam.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// WebCamTexture([deviceName [, requestedWidth, requestedHeight [, requestedFPS]]])
int Construct(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) -> int {
        const int n = lua_gettop(L);
        const std::string name = n >= 1 ? lua::Value<std::string>::Get(L, 1) : std::string();
        // Width and height count only as a pair: with two arguments, such as a name and 320, the
        // 320 is ignored and the feed asks for 640 x 480.
        const int w = n >= 3 ? lua::Value<int>::Get(L, 2) : 640;
        const int h = n >= 3 ? lua::Value<int>::Get(L, 3) : 480;
        const int fps = n >= 4 ? lua::Value<int>::Get(L, 4) : 30;
        lua::Value<WebCamTexture*>::Push(L, Asset::Create<WebCamTexture>(name, w, h, fps));
        return 1;
    });
}

// The module is looked up on every call, so the binding holds no pointer to a runtime that may
// since have been replaced.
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
        .RawConstructor(&e::Construct)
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

#include "engine/lua/Binder.h"
#include "engine/render/ScreenCapture.h"

VELOR_LUA_BINDINGS(ScreenCapture) {
    using namespace engine::lua;
    using engine::ScreenCapture;
    Class<ScreenCapture>("ScreenCapture")
        .Static("CaptureScreenshotAsTexture", &ScreenCapture::CaptureScreenshotAsTexture, Defaults(1))
        .Static("CaptureScreenshot", &ScreenCapture::CaptureScreenshot, Defaults(1));
}

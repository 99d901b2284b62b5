/*
 * Exposes screen capture to Lua, either as a texture or as a file.
 */
#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "engine/render/ScreenCapture.h"

namespace {

// The script's path goes through ScriptPathString with write access first, so binding the
// ScreenCapture member directly would skip that step.
bool CaptureScreenshot(const std::string& path, int superSize) {
    return engine::ScreenCapture::CaptureScreenshot(engine::ScriptPathString(path, engine::ScriptAccess::Write),
                                                    superSize);
}

}  // namespace

VELOR_LUA_BINDINGS(ScreenCapture) {
    using namespace engine::lua;
    using engine::ScreenCapture;
    Class<ScreenCapture>("ScreenCapture")
        .Static("CaptureScreenshotAsTexture", &ScreenCapture::CaptureScreenshotAsTexture, Defaults(1))
        .Static("CaptureScreenshot", &CaptureScreenshot, Defaults(1));
}

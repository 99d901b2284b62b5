#include "engine/assets/Texture2D.h"
#include "engine/lua/Binder.h"
#include "engine/ui/Canvas.h"
#include "native/ScreenCapture.h"

// The table ScreenCapture is the engine's screenshot class; the component
// sits inside it, as ScreenCapture.Component.
VELOR_LUA_BINDINGS(ScreenCaptureComponent) {
    using namespace engine::lua;
    Class<ScreenCapture>("ScreenCapture.Component")
        .Base<engine::Behaviour>()
        .Fields()
        .Method("Capture", &ScreenCapture::Capture)
        .Method("AddCullMask", &ScreenCapture::AddCullMask);
}

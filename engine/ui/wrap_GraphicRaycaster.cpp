/*
 * Binds GraphicRaycaster to Lua on top of BaseRaycaster, with its canvas as a read-only property.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"

VELOR_LUA_BINDINGS(GraphicRaycaster) {
    using namespace engine::lua;
    namespace e = engine;
    using R = e::GraphicRaycaster;

    Class<R>("GraphicRaycaster").Base<e::BaseRaycaster>().Fields().Property("canvas", &R::canvas);
    // Nested, so it follows its class.
    Enum<R::BlockingObjects>();
}

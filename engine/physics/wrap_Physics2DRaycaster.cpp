/*
 * Registers the 2D physics raycaster with Lua as a kind of BaseRaycaster, adding its final event
 * mask.
 */
#include "engine/lua/Binder.h"
#include "engine/physics/Physics2DRaycaster.h"
#include "engine/render/Camera.h"

VELOR_LUA_BINDINGS(Physics2DRaycaster) {
    using namespace engine::lua;
    namespace e = engine;
    using R = e::Physics2DRaycaster;
    Class<R>("Physics2DRaycaster").Base<e::BaseRaycaster>().Fields().Property("finalEventMask", &R::finalEventMask);
}
